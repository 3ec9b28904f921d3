/*
 * Draws a sidebar row around one content widget, taking fill, outline and ring from selection,
 * hover and theme. The pointer and the forced look meet in hoveringTarget(), which drives an
 * animated flag; each change of the flag repaints the row, and its value becomes the strength of
 * the hover fill. The static functions hold the look without any row state, and the focus probe is
 * one function shared by the rows.
 */
#include "Tolvane/DesignSystem/Surfaces/TSidebarRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {
std::function<bool()>& listFocusProbe() {
    static std::function<bool()> probe;
    return probe;
}
}  // namespace

void TSidebarRow::setListFocusProbe(std::function<bool()> probe) { listFocusProbe() = std::move(probe); }

TSidebarRow::TSidebarRow(QWidget* content, QWidget* parent) : TControl(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(8, 0, 8, 0);
    box->setSpacing(0);
    connect(&hovering_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    applyTextLook();
    connect(&ThemeState::shared(), &ThemeState::revisionChanged, this, &TSidebarRow::applyTextLook);
    if (content) setContent(content);
}

void TSidebarRow::applyTextLook() {
    setFont(tolvane::font(TType::body));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, tokenColor(P::TokenName::text));
    pal.setColor(QPalette::Text, tokenColor(P::TokenName::text));
    setPalette(pal);
}

void TSidebarRow::setContent(QWidget* content) {
    // The row owns its content: deleting the former widget also takes it out of the layout, and
    // null leaves the row empty.
    if (content_) delete content_;
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

void TSidebarRow::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    refresh();
}

bool TSidebarRow::hoveringTarget() const { return hover() || tPreviewState(this) == TPreviewState::hover; }

void TSidebarRow::hoverChanged() {
    hovering_.set(hoveringTarget(), Motion::controlMilliseconds());
    update();
}

void TSidebarRow::zoomChanged() {
    // The font size contains the zoom factor, so the font is set again before the base class
    // handles the change.
    applyTextLook();
    TControl::zoomChanged();
}

QColor TSidebarRow::fillFor(bool selected, double hover) {
    if (selected) return tokenColor(P::TokenName::active);
    return withOpacity(tokenColor(P::TokenName::hover), hover);
}

QColor TSidebarRow::outlineFor(bool selected, bool increasedContrast) {
    if (selected && increasedContrast) return tokenColor(P::TokenName::borderStrong);
    return Qt::transparent;
}

void TSidebarRow::paintLook(QPainter& p, const QRectF& rect, bool selected, double hover, bool increasedContrast) {
    fillRounded(p, rect, radius, fillFor(selected, hover));
    paintStroked(p, rect, radius, outlineFor(selected, increasedContrast));
}

bool TSidebarRow::ringWanted(bool selected, bool mainWindowIsKey, bool terminalFocused, bool fieldFocused) {
    return selected && mainWindowIsKey && !terminalFocused && !fieldFocused;
}

QColor TSidebarRow::fillColor() const {
    // The target can move without hoverChanged(), as when a forced look is set, so a flag at rest
    // with an old target jumps to the new one and this paint is already right. A running animation
    // is left to finish, and a selected row skips the step because its fill ignores hover. This is
    // why hovering_ is mutable.
    if (!selected_ && hovering_.target() != hoveringTarget() && !hovering_.running()) hovering_.jump(hoveringTarget());
    return fillFor(selected_, hovering_.value());
}

QColor TSidebarRow::outlineColor() const { return outlineFor(selected_, tIncreasedContrast()); }

bool TSidebarRow::ringRequested() const {
    const auto& probe = listFocusProbe();
    return selected_ && probe && probe();
}

QSize TSidebarRow::sizeHint() const {
    const QSize inner = content_ ? content_->sizeHint() : QSize();
    // The height rounds up so that content is not squeezed: at z 1.1, 35.2 becomes 36. Taking off
    // 1e-9 first keeps a product that lands a hair above 40 from becoming 41.
    return {inner.width() + 16, std::max(inner.height(), static_cast<int>(std::ceil(32 * z() - 1e-9)))};
}

QSize TSidebarRow::minimumSizeHint() const { return {16, sizeHint().height()}; }

void TSidebarRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillRounded(p, QRectF(rect()), radius, fillColor());
    paintStroked(p, QRectF(rect()), radius, outlineColor());
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TSidebarRow.cpp"
