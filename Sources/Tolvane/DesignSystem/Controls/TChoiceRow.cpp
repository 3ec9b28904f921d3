/*
 * Draws an answer row, a wrapped label behind an optional key cap, and keeps its focus in step
 * with other rows through a shared TChoiceFocus. A row that gains focus writes its value there,
 * and the change signal makes the rows connected to it take or drop focus. Sizing and painting
 * both go through textWidth and labelLines, so the height reported for a width counts the same
 * lines that are drawn at it. Completed presses come from TPressable, which calls activate.
 */
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

// The early return ends the loop between value and focus: a row's focusInEvent calls this, the
// signal runs followSharedFocus, and a setFocus made there comes back with the value already
// stored.
void TChoiceFocus::setValue(std::optional<int> value) {
    if (value == value_) return;
    value_ = value;
    Q_EMIT valueChanged();
}

TChoiceRow::TChoiceRow(QString label, Options options, std::function<void()> action, QWidget* parent)
    : TPressable(parent), label_(std::move(label)), options_(options), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(plainToolTip(label_));
    setAccessibleName(label_);
    connect(&hovering_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    if (options_.focus) connect(options_.focus, &TChoiceFocus::valueChanged, this, &TChoiceRow::followSharedFocus);
}

// Digits, spaces and punctuation before the first letter are skipped, and the next non-letter ends
// the word. "2. No, wait" gives "no" and matches; "Nothing" gives "nothing" and does not. A label
// without letters gives an empty word and false. The constructor does not call this: a row's look
// follows Options::destructive as passed in.
bool TChoiceRow::isDestructive(const QString& label) {
    QString first;
    for (char32_t c : label.toLower().toUcs4()) {
        if (QChar::isLetter(c)) {
            first += QString::fromUcs4(&c, 1);
        } else if (!first.isEmpty()) {
            break;
        }
    }
    return first == QLatin1String("no") || first == QLatin1String("deny") || first == QLatin1String("reject") ||
           first == QLatin1String("cancel");
}

std::optional<QString> TChoiceRow::capText() const {
    if (options_.number) return QString::number(*options_.number);
    return options_.key;
}

bool TChoiceRow::hoveringTarget() const {
    return isEnabled() && (hover() || tPreviewState(this) == TPreviewState::hover);
}

// The target can change without a call to hoverChanged, as when a preview state is set or a row is
// enabled again under a resting pointer. With no animation running, the value then jumps to the
// target, so painting does not blend from a stale one. hovering_ is mutable for this step.
double TChoiceRow::hoverAmount() const {
    if (hovering_.target() != hoveringTarget() && !hovering_.running()) hovering_.jump(hoveringTarget());
    return hovering_.value();
}

void TChoiceRow::hoverChanged() {
    hovering_.set(hoveringTarget(), Motion::controlMilliseconds());
    update();
}

QColor TChoiceRow::foregroundColor() const {
    if (!isEnabled()) return tokenColor(text3);
    return tokenColor(options_.destructive ? badFg : text);
}

// Pressed wins over hover. A disabled row rests on the plain inset colour even when primary, and
// takes no hover blend.
QColor TChoiceRow::fillColor() const {
    const bool enabled = isEnabled();
    if (enabled && (isPressed() || tPreviewState(this) == TPreviewState::pressed))
        return tokenColor(P::TokenName::active);
    const QColor rest = tokenColor(options_.primary && enabled ? accentSoft : inset);
    // The token is qualified because a bare hover would name the method inherited from TControl.
    const QColor hovered = tokenColor(options_.destructive ? badSoft : P::TokenName::hover);
    return blend(rest, hovered, enabled ? hoverAmount() : 0.0);
}

QColor TChoiceRow::borderColor() const {
    if (options_.primary && isEnabled()) return tokenColor(accent);
    return tokenColor(tIncreasedContrast() ? borderStrong : border);
}

bool TChoiceRow::ringRequested() const {
    return hasFocus() || (options_.focus && options_.focus->value() && *options_.focus->value() == options_.focusValue);
}

// Runs only through the connection made when options_.focus is set, so the pointer is not tested
// here. The final refresh is needed because ringRequested reads the shared value, which can change
// without this row getting a focus event.
void TChoiceRow::followSharedFocus() {
    const auto v = options_.focus->value();
    const bool mine = v && *v == options_.focusValue;
    if (mine && !hasFocus()) setFocus(Qt::OtherFocusReason);
    if (!mine && hasFocus()) clearFocus();
    refresh();
}

void TChoiceRow::focusInEvent(QFocusEvent* event) {
    if (options_.focus) options_.focus->setValue(options_.focusValue);
    TPressable::focusInEvent(event);
}

QFont TChoiceRow::labelFont() const { return textStyle(options_.primary ? TType::bodyMedium : TType::body).font; }

// Takes off 8 z of padding on each side and, with a cap, the cap's column plus a gap of 6. Width
// 200 at z 1 with a cap up to 16 wide leaves 200 - 16 - 22 = 162. The floor of 1 keeps the line
// width positive in a very narrow row.
double TChoiceRow::textWidth(double width) const {
    const double z = tolvane::z();
    double w = width - 16 * z;
    if (const auto cap = capText()) w -= std::max(16 * z, KeyCap::sizeFor(*cap, true, z).width()) + 6;
    return std::max(1.0, w);
}

QStringList TChoiceRow::labelLines(double width) const {
    QStringList out;
    QTextLayout layout(label_, labelFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out << label_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (out.isEmpty()) out << QString();
    return out;
}

// With z 1 and a line height of 17, one line needs 25 and is raised to the minimum of 28, while
// two lines need 42.
int TChoiceRow::heightForWidth(int width) const {
    const double z = tolvane::z();
    const QFontMetricsF fm(labelFont());
    const auto n = labelLines(textWidth(width)).size();
    const double content = n * fm.height() + 8 * z;
    return std::max(static_cast<int>(std::lround(28 * z)), static_cast<int>(std::ceil(content)));
}

// The label on one line, measured by the same text layout that wraps it: a font's advance can
// fall short of the laid-out line, and at that width the label would wrap after all, making the
// preferred (and in a layout, the least) height a line taller than the row needs.
QSize TChoiceRow::sizeHint() const {
    const double z = tolvane::z();
    QTextLayout layout(label_, labelFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double w = 16 * z;
    if (line.isValid()) {
        line.setLineWidth(QWIDGETSIZE_MAX);
        w += line.naturalTextWidth();
    }
    layout.endLayout();
    // Must match the cap's share in textWidth, or a row at its preferred width would wrap its
    // label.
    if (const auto cap = capText()) w += std::max(16 * z, KeyCap::sizeFor(*cap, true, z).width()) + 6;
    return {static_cast<int>(std::ceil(w)), heightForWidth(QWIDGETSIZE_MAX)};
}

QSize TChoiceRow::minimumSizeHint() const {
    return {static_cast<int>(std::ceil(80 * tolvane::z())), static_cast<int>(std::lround(28 * tolvane::z()))};
}

QPainterPath TChoiceRow::hitShape() const { return continuousRect(QRectF(rect()), 7); }

void TChoiceRow::activate() { runAction(action_); }

void TChoiceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double z = tolvane::z();
    const QRectF bounds(rect());
    fillRounded(p, bounds, 7, fillColor());
    paintStroked(p, bounds, 7, borderColor());

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const QColor fg = foregroundColor();
    const QStringList lines = labelLines(textWidth(width()));
    const double blockHeight = lines.size() * fm.height();
    // Centres the lines, but not closer than 4 z to the top: one line of 17 in a height of 28
    // starts at 5.5. Lines too tall for the row run over at the bottom, so the first stays
    // readable.
    double top = std::max(4 * z, (height() - blockHeight) / 2);
    double x = 8 * z;
    const double firstBaseline = top + fm.ascent();
    if (const auto cap = capText()) {
        const QSizeF size = KeyCap::sizeFor(*cap, true, z);
        const double capWidth = std::max(16 * z, size.width());
        // KeyCap text is taken as centred in the cap's height, so its baseline lies at half the
        // spare height plus the ascent below the cap's top; capTop is the label's baseline less
        // that distance.
        const QFontMetricsF capMetrics(textStyle(TType::captionMedium, z).font);
        // The cap's text sits on the label's first baseline.
        const double capTop = firstBaseline - (size.height() - capMetrics.height()) / 2 - capMetrics.ascent();
        KeyCap::paint(p, QRectF(x + (capWidth - size.width()) / 2, capTop, size.width(), size.height()), *cap, false,
                      std::nullopt, true, z, fg);
        x += capWidth + 6;
    }
    p.setFont(font);
    p.setPen(fg);
    for (const QString& line : lines) {
        p.drawText(QPointF(x, top + fm.ascent()), line);
        top += fm.height();
    }
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TChoiceRow.cpp"
