/*
 * Sizes and paints a rounded chip that shows one value, with an optional provider logo before it
 * and a chevron after it when it is editable. The constructor settles tool tip, focus policy and
 * mouse handling once from its arguments. The size hint and the painting repeat the same paddings,
 * so a change to one needs the same change in the other. Activation ends in the stored action, and
 * only for an editable chip.
 */
#include "Tolvane/Chat/SessionChip.h"

#include <QPainter>
#include <QPainterPath>

#include "Tolvane/Chat/ChatStyle.h"
#include "Tolvane/DesignSystem/Brand/ProviderLogo.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"

namespace tolvane {

namespace {

// Not scaled by the zoom, unlike the paddings; sizeHint and paintEvent both add it as it is.
constexpr double chevronFrame = 10;

}  // namespace

SessionChip::SessionChip(QString value, bool editable, QString help, std::optional<ModelDisplay> modelDisplay,
                         std::function<void()> action, QWidget* parent)
    : TPressable(parent),
      value_(std::move(value)),
      editable_(editable),
      help_(std::move(help)),
      model_(std::move(modelDisplay)),
      action_(std::move(action)) {
    // The parameters have been moved from by now, so the body reads the members.
    setToolTip(plainToolTip(tooltip(value_, help_, model_)));
    setAccessibleName(help_ + QStringLiteral(": ") + value_);
    setFocusPolicy(editable_ ? Qt::StrongFocus : Qt::NoFocus);
    // Mouse events pass through a chip that is not editable to the widget behind it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable_);
}

// Pressed wins over hovered, and a preview state can stand in for either.
std::optional<P::TokenName> SessionChip::fill(bool editable, bool pressed, bool hover, TPreviewState preview) {
    if (!editable) return std::nullopt;
    if (pressed || preview == TPreviewState::pressed) return P::TokenName::active;
    if (hover || preview == TPreviewState::hover) return P::TokenName::hover;
    return P::TokenName::inset;
}

QString SessionChip::tooltip(const QString& value, const QString& help, const std::optional<ModelDisplay>& model) {
    if (model) return model->help();
    return help + QStringLiteral(": ") + value;
}

std::optional<P::TokenName> SessionChip::currentFill() const {
    return fill(editable_, isPressed(), hover(), tPreviewState(this));
}

QSize SessionChip::sizeHint() const {
    const double z = ChatStyle::zoom();
    const QFontMetricsF metrics(tolvane::font(TType::captionMedium, z));
    // At zoom 1 a 50.2 wide value with logo and chevron needs 16 + 50.2 + 18 + 14 = 98.2, rounded
    // up to 99 so that the text is not elided.
    double w = 8 * z * 2 + metrics.horizontalAdvance(value_);
    if (model_) w += 14 * z + 4 * z;
    if (editable_) w += 4 * z + chevronFrame;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::round(24 * z))};
}

QSize SessionChip::minimumSizeHint() const {
    const double z = ChatStyle::zoom();
    return {static_cast<int>(std::ceil(8 * z * 2 + 24)), static_cast<int>(std::round(24 * z))};
}

void SessionChip::paintEvent(QPaintEvent*) {
    const double z = ChatStyle::zoom();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only a disabled surrounding dims the chip; not being editable does not.
    if (parentWidget() && !parentWidget()->isEnabled()) p.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 7, 7);
    if (const auto token = currentFill()) p.fillPath(shape, ChatStyle::color(*token));
    if (editable_ && tIncreasedContrast()) {
        p.setPen(QPen(ChatStyle::color(P::TokenName::borderStrong), 1));
        p.drawPath(shape);
    }
    double x = 8 * z;
    const double mid = height() / 2.0;
    if (model_) {
        paintProviderLogo(p, QRectF(x, mid - 7 * z, 14 * z, 14 * z), model_->brand,
                          ChatStyle::color(P::TokenName::text2));
        x += 14 * z + 4 * z;
    }
    // At that width of 99 the text runs from 26 to 77, which leaves 51 for the 50.2 it needs.
    const double right = width() - 8 * z - (editable_ ? chevronFrame + 4 * z : 0);
    p.setFont(tolvane::font(TType::captionMedium, z));
    p.setPen(ChatStyle::color(P::TokenName::text2));
    const QString shown = QFontMetricsF(p.font()).elidedText(value_, Qt::ElideMiddle, std::max(0.0, right - x));
    p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (editable_) {
        paintGlyph(p, Glyph::chevronDown, QPointF(width() - 8 * z - chevronFrame / 2, mid), glyphSide(GlyphSize::sm, 0),
                   ChatStyle::color(P::TokenName::text3), 1.5);
    }
    if ((hasFocus() && ringShown()) || tPreviewState(this) == TPreviewState::focus) paintRingInside(p);
}

void SessionChip::activate() {
    // Activation need not come from the mouse, so the check is repeated here.
    if (editable_) runAction(action_);
}

}  // namespace tolvane

#include "moc_SessionChip.cpp"
