/*
 * Lays out settings rows and collapsible groups. A row pairs a label block with the caller's
 * content; with layout checks enabled, it notes both widths on resize and checks them once they
 * have been still for 100 ms. In a group, the header only asks for a change through
 * toggleRequested. TDisclosure then flips the state, and follow() brings chevron, opacity, offset
 * and visibility in line, either at once or through motion_. A row renews its spacing when the
 * zoom level changes, while a group keeps the inset it was built with.
 */
#include "Tolvane/DesignSystem/Controls/TSettingsRow.h"

#include <QBoxLayout>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/DesignSystem/Controls/Px.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

namespace {}  // namespace

// The content must not be null, since its size policy and children are read here. Adding it to the
// layout makes it a child of the row.
TSettingsRow::TSettingsRow(QString label, Options options, QWidget* content, QWidget* parent)
    : QWidget(parent), labelText_(std::move(label)), options_(std::move(options)), content_(content) {
    labelBlock_ = new QWidget;
    auto* labelRow = new QHBoxLayout(labelBlock_);
    labelRow->setContentsMargins(0, 0, 0, 0);
    label_ = new TText(labelText_, TType::small, text2, 0);
    label_->setToolTip(plainToolTip(options_.info.value_or(labelText_)));
    labelRow->addWidget(label_, 1);
    // Information that is not a risk gets no button and stays reachable through the label's
    // tooltip; info_ is then null.
    if (options_.info && InfoPurpose::isRisk(*options_.info)) {
        info_ = new Info(*options_.info, {.code = options_.code, .size = InfoSize::sm});
        labelRow->addWidget(info_, 0, Qt::AlignTop);
    }
    // A bare popup is the row's setting: a reader hears it by the row's label.
    if (auto* popup = qobject_cast<TPopup*>(content_); popup && !popup->named())
        popup->field()->setAccessibleName(labelText_);
    auto* box = new QBoxLayout(options_.stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    box->setContentsMargins(0, 0, 0, 0);
    if (options_.stacked) {
        box->addWidget(labelBlock_, 0, Qt::AlignLeft);
        box->addWidget(content_);
    } else {
        // The column does not scale with zoom, and availableWidth() subtracts the same unscaled
        // figure.
        labelBlock_->setFixedWidth(static_cast<int>(labelColumn));
        // A vertical alignment alone centres an item that cannot grow (the label column, a
        // switch) in the room it is given: such items sit at the leading edge.
        const Qt::Alignment vertical = options_.centred ? Qt::AlignVCenter : Qt::AlignTop;
        // Content grows only if its policy allows it and no maximum width caps it. An expanding
        // field limited to 200 points therefore counts as fixed and is aligned left.
        const bool grows = (content_->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag) &&
                           content_->maximumWidth() >= QWIDGETSIZE_MAX;
        box->addWidget(labelBlock_, 0, Qt::AlignLeft | vertical);
        box->addWidget(content_, 1, grows ? vertical : Qt::AlignLeft | vertical);
    }
    // A switch labelled with its state ("On") is named by the setting it switches: a reader hears
    // "Open at login, on", not "On, on".
    auto toggles = content_->findChildren<TToggleRow*>();
    // findChildren() does not return the object it is called on, so content that is itself a
    // toggle row is added by hand. With two or more toggles, each keeps its own name.
    if (auto* own = qobject_cast<TToggleRow*>(content_)) toggles.prepend(own);
    if (toggles.size() == 1) toggles.front()->setAccessibleName(labelText_);
    // The content can change width while the row does not, which resizeEvent() alone would miss.
    content_->installEventFilter(this);
    // Starting a running timer restarts it, so a burst of resizes ends in a single check.
    quiet_.setSingleShot(true);
    quiet_.setInterval(100);
    connect(&quiet_, &QTimer::timeout, this, &TSettingsRow::checkLayout);
    // Needs the row's layout and the label block's layout, so it runs after both are built.
    relayout();
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &TSettingsRow::relayout);
}

void TSettingsRow::relayout() {
    const double z = tolvane::z();
    layout()->setSpacing(px((options_.stacked ? 8 : 12) * z));
    labelBlock_->layout()->setSpacing(px(4 * z));
}

// Side by side, a row of 600 at z 1 leaves 600 - 160 - 12 = 428. The 12 x z is the gap set in
// relayout(), and the two must change together.
double TSettingsRow::availableWidth(double rowWidth) const {
    return options_.stacked ? rowWidth : rowWidth - labelColumn - 12 * tolvane::z();
}

void TSettingsRow::measure() {
    const double row = width();
    // Content that cannot shrink into its room keeps its minimum; that is the overflow.
    const double content = std::max(content_->width(), content_->minimumSizeHint().width());
    // Events that leave both widths alone must not push the pending check back.
    if (row == rowWidth_ && content == contentWidth_) return;
    rowWidth_ = row;
    contentWidth_ = content;
    // A change of either width restarts the quiet period; without checks there is nothing to
    // wait for.
    if (LayoutAssert::enabled()) quiet_.start();
}

void TSettingsRow::checkLayout() {
    if (!LayoutAssert::enabled() || rowWidth_ <= 0) return;
    const QString name = QStringLiteral("Settings row \u201C") + labelText_ + QStringLiteral("\u201D");
    LayoutAssert::check(name, contentWidth_, availableWidth(rowWidth_));
}

void TSettingsRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}

// Only observes the resize; the event still goes on to the content.
bool TSettingsRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) measure();
    return QWidget::eventFilter(watched, event);
}

TDisclosureHeader::TDisclosureHeader(QString title, std::optional<int> count, double inset, QWidget* parent)
    : TControl(parent), title_(std::move(title)), count_(count), inset_(inset) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(shownTitle());
}

// A count of 0 is still shown; only an absent count leaves the bare title. "Rules" with 3 reads
// "Rules · 3".
QString TDisclosureHeader::shownTitle() const {
    if (!count_) return title_;
    return title_ + QStringLiteral(" \u00B7 ") + QString::number(*count_);
}

// At z 1 an inset of 40 gives 40 - 8 - 16 = 16. The title then starts at 16 + 8 + 10 + 6 = 40, in
// line with the content below. Small insets stop at 0.
double TDisclosureHeader::leadingPadding() const { return std::max(0.0, inset_ - 8 * tolvane::z() - 16); }

double TDisclosureHeader::chevronAngle() const { return 90.0 * turn_; }

QColor TDisclosureHeader::textColor() const { return tokenColor(hover() ? text : text2); }

QColor TDisclosureHeader::fillColor() const {
    return hover() ? tokenColor(P::TokenName::hover) : QColor(Qt::transparent);
}

QString TDisclosureHeader::accessibleValue() const {
    return expanded_ ? QStringLiteral("expanded") : QStringLiteral("collapsed");
}

void TDisclosureHeader::accessiblePress() { Q_EMIT toggleRequested(); }

QSize TDisclosureHeader::sizeHint() const {
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(TType::small, z).font);
    // Adds up what paintEvent() uses: 8 x z of padding at each end, the 10-point chevron, a gap of
    // 6 x z and the title.
    const double w = leadingPadding() + 16 * z + 10 + 6 * z + fm.horizontalAdvance(shownTitle());
    return {static_cast<int>(std::ceil(w)), px(28 * z)};
}

QSize TDisclosureHeader::minimumSizeHint() const {
    const double z = tolvane::z();
    return {static_cast<int>(std::ceil(leadingPadding() + 16 * z + 10)), px(28 * z)};
}

void TDisclosureHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double z = tolvane::z();
    const QRectF background(leadingPadding(), 0, width() - leadingPadding(), height());
    fillRounded(p, background, 7, fillColor());
    const QColor fg = textColor();
    const QPointF centre(background.left() + 8 * z + 5, background.center().y());
    p.save();
    // Moving the origin to the chevron's centre first makes it turn about its own middle. The
    // restore keeps the title unrotated.
    p.translate(centre);
    p.rotate(chevronAngle());
    paintGlyph(p, Glyph::chevronRight, QPointF(0, 0), 10, fg, 1.5);
    p.restore();
    const double x = background.left() + 8 * z + 10 + 6 * z;
    const QFont font = textStyle(TType::small, z).font;
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(fg);
    const double room = std::max(0.0, background.right() - 8 * z - x);
    p.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(shownTitle(), Qt::ElideRight, room));
}

void TDisclosureHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
}

void TDisclosureHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the header does nothing, so a press can be cancelled by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT toggleRequested();
}

void TDisclosureHeader::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Left only collapses and Right only expands. Right on an expanded header is ignored and
    // passes to the parent.
    if (key == Qt::Key_Space || (key == Qt::Key_Left && expanded_) || (key == Qt::Key_Right && !expanded_)) {
        Q_EMIT toggleRequested();
        return;
    }
    event->ignore();
}

TDisclosure::TDisclosure(QString title, std::optional<int> count, bool expanded, QWidget* content, double inset,
                         QWidget* parent)
    : QWidget(parent), expanded_(expanded), inset_(inset < 0 ? 40 * tolvane::z() : inset), content_(content) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = new TDisclosureHeader(std::move(title), count, inset_);
    stack->addWidget(header_);
    holder_ = new QWidget;
    auto* holderBox = new QVBoxLayout(holder_);
    holderBox->setContentsMargins(px(inset_), 0, 0, 0);
    holderBox->addWidget(content_);
    stack->addWidget(holder_);
    motion_.setEasingCurve(QEasingCurve::OutCubic);
    motion_.setStartValue(0.0);
    motion_.setEndValue(1.0);
    connect(&motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        // Progress toward the new state: the chevron turns; the content fades and, unless
        // motion is reduced, slides the last 4 points.
        const double shown = expanded_ ? t : 1 - t;
        // The animation runs from 0 to 1 in both directions, and expanded_ decides how it is read.
        // Collapsing at t = 0.25 gives shown = 0.75: the chevron stands at 67.5 degrees and the
        // offset is px(1).
        header_->turn_ = shown;
        header_->update();
        setDrawnOpacity(holder_, shown);
        const int offset = Motion::reduceMotion() ? 0 : px(4 * (1 - shown));
        holder_->layout()->setContentsMargins(px(inset_), offset, 0, 0);
    });
    // Settles the end state; after a collapse, this is the step that hides the holder.
    connect(&motion_, &QVariantAnimation::finished, this, [this] { follow(false); });
    connect(header_, &TDisclosureHeader::toggleRequested, this, &TDisclosure::toggle);
    follow(false);
}

// Asks relative to the group, so the answer holds even while the group itself is not on screen.
bool TDisclosure::contentShown() const { return holder_->isVisibleTo(this); }

void TDisclosure::toggle() {
    // The state changes before the signal, so listeners already read the new value. setExpanded()
    // itself emits nothing.
    setExpanded(!expanded_);
    Q_EMIT expandedChanged(expanded_);
}

void TDisclosure::setExpanded(bool on) {
    // An owner may echo the state back from expandedChanged without restarting the motion.
    if (on == expanded_) return;
    expanded_ = on;
    follow(true);
}

void TDisclosure::follow(bool animated) {
    // The header's logical state changes at once, for keys and screen readers; only turn_ lags
    // behind during the motion.
    header_->expanded_ = expanded_;
    motion_.stop();
    if (animated && !Motion::instant()) {
        // Needed in both directions, since a collapsing holder must stay visible while it fades.
        holder_->setVisible(true);
        motion_.setDuration(Motion::disclosureMilliseconds());
        motion_.start();
        return;
    }
    header_->turn_ = expanded_ ? 1 : 0;
    header_->update();
    // Opacity is restored even when collapsed, because visibility does the hiding from here on.
    setDrawnOpacity(holder_, 1);
    holder_->layout()->setContentsMargins(px(inset_), 0, 0, 0);
    holder_->setVisible(expanded_);
}

}  // namespace tolvane

#include "moc_TSettingsRow.cpp"
