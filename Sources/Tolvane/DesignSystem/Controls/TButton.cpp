/*
 * Draws a text button and works out its size, colours and tooltip from one label and one set of
 * options. Setters change that state and then refresh what hangs on it: tooltip, layout hint,
 * picture. hintFor and paintEvent add up the content width by the same steps (label, glyph, key
 * cap), so a change to one needs the same change in the other, or the hinted size stops matching
 * what is drawn. Colours are worked out at paint time from usable, pressedLook and hoverAmount.
 * While loading, a timer repaints the spinner and activate does nothing.
 */
#include "Tolvane/DesignSystem/Controls/TButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/KeyCap.h"
#include "Tolvane/DesignSystem/Glyphs/TSpinner.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

using enum P::TokenName;

double height(TButtonSize size, double z) {
    switch (size) {
    case TButtonSize::sm: return 24 * z;
    case TButtonSize::md: return 28 * z;
    case TButtonSize::lg: return 32 * z;
    }
    // Reached only by a value outside the enumerators, which is treated as md.
    return 28 * z;
}
double height(TButtonSize size) { return height(size, tolvane::z()); }

double pad(TButtonSize size, double z) {
    switch (size) {
    case TButtonSize::sm: return 8 * z;
    case TButtonSize::md: return 12 * z;
    case TButtonSize::lg: return 16 * z;
    }
    return 12 * z;
}
double pad(TButtonSize size) { return pad(size, tolvane::z()); }

namespace {}  // namespace

TType labelStyle(TButtonSize size) { return size == TButtonSize::sm ? TType::captionMedium : TType::bodyMedium; }

TButton::TButton(QString label, Options options, std::function<void()> action, QWidget* parent)
    : TPressable(parent), label_(std::move(label)), options_(std::move(options)), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_);
    applyTooltip();
    connect(&hovering_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
    // About 60 repaints a second while the timer runs; paintEvent asks for the spinner's current
    // look each time.
    spin_.setInterval(16);
    connect(&spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // setLoading returns early when the state is unchanged, so a button built in the loading state
    // has to start its timer here.
    if (options_.loading) spin_.start();
}

TButton::~TButton() = default;

void TButton::setLoading(bool on) {
    if (options_.loading == on) return;
    options_.loading = on;
    if (on) spin_.start();
    else spin_.stop();
    update();
}

void TButton::setLabel(QString label) {
    label_ = std::move(label);
    setAccessibleName(label_);
    applyTooltip();
    // The label's width goes into sizeHint, so the layout has to ask for it again before the
    // repaint is right.
    updateGeometry();
    update();
}

void TButton::setKey(std::optional<QString> key) {
    if (key == options_.key) return;
    options_.key = std::move(key);
    applyTooltip();
    updateGeometry();
    update();
}

// Explicit help text replaces the label in the tooltip. The text is a snapshot, so whatever
// changes the label or the key must call this again.
void TButton::applyTooltip() { setToolTip(plainToolTip(KeyCap::help(options_.help.value_or(label_), options_.key))); }

// True implies that options_.key holds a value; paintEvent dereferences it on that ground.
bool TButton::showsKeyCap() const {
    return options_.key && (!tCompact(this) || options_.prominentKey) && options_.kind != TButtonKind::link;
}

// A disabled button that is loading still counts as usable, so it keeps its normal colours instead
// of the greyed ones.
bool TButton::usable() const { return isEnabled() || options_.loading; }

bool TButton::pressedLook() const { return usable() && (isPressed() || tPreviewState(this) == TPreviewState::pressed); }

bool TButton::hoveringTarget() const { return usable() && (hover() || tPreviewState(this) == TPreviewState::hover); }

double TButton::hoverAmount() const {
    if (!usable()) return 0.0;
    // The target can change without a hover event, for instance when the button is disabled and
    // enabled again under the pointer. With no animation running, the flag then jumps to the new
    // target, so this const reader changes hovering_, which is mutable for that reason. A running
    // animation is left to finish.
    if (hovering_.target() != hoveringTarget() && !hovering_.running()) hovering_.jump(hoveringTarget());
    return hovering_.value();
}

void TButton::hoverChanged() {
    // The one place where the hover look is eased rather than set at once.
    hovering_.set(hoveringTarget(), Motion::controlMilliseconds());
    update();
}

QColor TButton::foregroundColor() const {
    if (!usable()) return tokenColor(text3);
    switch (options_.kind) {
    case TButtonKind::primary: return tokenColor(onAccent);
    case TButtonKind::secondary: return tokenColor(text);
    case TButtonKind::quiet:
        // A press goes straight to the full text colour; hovering blends towards it.
        return pressedLook() ? tokenColor(text) : blend(tokenColor(text2), tokenColor(text), hoverAmount());
    case TButtonKind::destructive: return tokenColor(badFg);
    case TButtonKind::destructiveFilled: return tokenColor(onBad);
    case TButtonKind::link: return tokenColor(accentText);
    }
    return tokenColor(text);
}

QColor TButton::glyphColor() const {
    if (!usable()) return tokenColor(text3);
    switch (options_.kind) {
    case TButtonKind::primary: return tokenColor(onAccent);
    case TButtonKind::secondary: return tokenColor(text2);
    case TButtonKind::quiet: return tokenColor(hover() ? text : text2);
    case TButtonKind::destructive: return tokenColor(badFg);
    case TButtonKind::destructiveFilled: return tokenColor(onBad);
    case TButtonKind::link: return tokenColor(accentText);
    }
    return tokenColor(text2);
}

QColor TButton::fillColor(bool pressed, double hovering) const {
    const QColor none(Qt::transparent);
    const bool u = usable();
    // Picks one of four fills: disabled wins over pressed, and pressed over the blend from normal
    // to hovered.
    auto state = [&](QColor disabled, QColor normal, QColor hovered, QColor pressedFill) {
        if (!u) return disabled;
        if (pressed) return pressedFill;
        return blend(normal, hovered, hovering);
    };
    switch (options_.kind) {
    case TButtonKind::primary:
        // Written out in full because the inherited hover() hides the token of the same name
        // inside member functions.
        return state(tokenColor(P::TokenName::hover), tokenColor(accent), tokenColor(accentHover),
                     tokenColor(accentActive));
    case TButtonKind::secondary:
        return state(tokenColor(P::TokenName::hover), tokenColor(inset), tokenColor(P::TokenName::hover),
                     tokenColor(active));
    case TButtonKind::quiet: return state(none, none, tokenColor(P::TokenName::hover), tokenColor(active));
    case TButtonKind::destructive:
        return state(tokenColor(P::TokenName::hover), none, tokenColor(badSoft), tokenColor(badSoft));
    case TButtonKind::destructiveFilled: {
        const QColor bad = tokenColor(badFg);
        return state(tokenColor(P::TokenName::hover), bad, withOpacity(bad, 0.94), withOpacity(bad, 0.9));
    }
    case TButtonKind::link: return none;
    }
    return none;
}

QColor TButton::borderColor(bool pressed) const {
    // Increased contrast is tested first, so it replaces the borders below, even on a disabled
    // button.
    if (tIncreasedContrast() && options_.kind != TButtonKind::link) return tokenColor(borderStrong);
    if (usable() && options_.kind == TButtonKind::destructive)
        return withOpacity(tokenColor(badFg), pressed ? 1.0 : 0.4);
    if (options_.kind == TButtonKind::secondary) return tokenColor(border);
    return QColor(Qt::transparent);
}

QSize TButton::sizeHint() const { return hintFor(showsKeyCap()); }

QSize TButton::fullSizeHint() const { return hintFor(options_.key && options_.kind != TButtonKind::link); }

// At z = 1 an md button with a 50 wide label and nothing else takes 50 + 2 * 12 = 74; a 30 wide
// label gives 54 and is raised to 64. A glyph adds its side and 2 x z, a key cap its width and 6 x
// z. With keyShown true, options_.key must be set.
QSize TButton::hintFor(bool keyShown) const {
    const double z = tolvane::z();
    const QFontMetricsF fm(textStyle(labelStyle(options_.size), z).font);
    const double spacing = 4 * z;
    double w = std::ceil(fm.horizontalAdvance(label_));
    if (options_.glyph) w += glyphSide(GlyphSize::sm, z) + spacing - 2 * z;
    if (keyShown) w += spacing + 2 * z + KeyCap::sizeFor(*options_.key, options_.size == TButtonSize::sm, z).width();
    // Links return before padding and minimum width are applied, so they take just the room of
    // their text, like words in a line.
    if (options_.kind == TButtonKind::link) return QSizeF(w, std::ceil(fm.height())).toSize();
    w += 2 * pad(options_.size, z);
    if (options_.size != TButtonSize::sm) w = std::max(w, 64.0);
    // The qualified name is needed: inside the class, plain height would find QWidget::height.
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::lround(tolvane::height(options_.size, z))));
}

// The same radius of 7 that paintEvent uses for fill and border, so the shape follows the drawn
// outline.
QPainterPath TButton::hitShape() const { return continuousRect(QRectF(rect()), 7); }

void TButton::activate() {
    if (options_.loading) return;
    runAction(action_);
}

void TButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double z = tolvane::z();
    const QRectF bounds(rect());
    const bool pressed = pressedLook();
    const double hovering = hoverAmount();

    fillRounded(p, bounds, 7, fillColor(pressed, hovering));
    paintStroked(p, bounds, 7, borderColor(pressed));

    const QColor fg = foregroundColor();
    const QFont font = textStyle(labelStyle(options_.size), z).font;
    const QFontMetricsF fm(font);
    const double spacing = 4 * z;
    // Rounded up as in hintFor, so that at the hinted size the label fits without being cut.
    double labelWidth = std::ceil(fm.horizontalAdvance(label_));
    const bool cap = showsKeyCap();
    const bool compactCap = options_.size == TButtonSize::sm;
    const QSizeF capSize = cap ? KeyCap::sizeFor(*options_.key, compactCap, z) : QSizeF();
    double besides = 0;
    if (options_.glyph) besides += glyphSide(GlyphSize::sm, z) + spacing - 2 * z;
    if (cap) besides += spacing + 2 * z + capSize.width();
    // Too narrow for its content even without the padding, the button cuts the label's end
    // inside its padding, not both ends around the centre.
    QString label = label_;
    // The test uses the full width, so a label that merely runs into the padding is drawn whole.
    // For an md button at z = 1 with an 80 wide label, a width of 90 changes nothing, while 70
    // leaves 70 - 24 = 46 for the elided text.
    if (labelWidth + besides > bounds.width()) {
        const double inner = bounds.width() - (options_.kind == TButtonKind::link ? 0 : 2 * pad(options_.size, z));
        label = fm.elidedText(label_, Qt::ElideRight, std::max(0.0, inner - besides));
        labelWidth = std::ceil(fm.horizontalAdvance(label));
    }
    const double contentWidth = labelWidth + besides;

    const double cy = bounds.center().y();
    double x = bounds.center().x() - contentWidth / 2;
    // While loading, the content is laid out as usual but drawn fully transparent, so the button
    // keeps its size and only the spinner shows.
    const double labelOpacity = options_.loading ? 0.0 : 1.0;
    p.save();
    p.setOpacity(labelOpacity);
    if (options_.glyph) {
        const double side = glyphSide(GlyphSize::sm, z);
        paintGlyph(p, *options_.glyph, QPointF(x + side / 2, cy), side, glyphColor(), 1.5);
        x += side + spacing - 2 * z;
    }
    p.setFont(font);
    p.setPen(fg);
    const QRectF labelRect(x, cy - fm.height() / 2, labelWidth, fm.height());
    p.drawText(labelRect, Qt::AlignCenter, label);
    // The underline can't fade, so it appears once the eased hover passes halfway. It is at least
    // 1 thick, however thin the font's own line is.
    if (options_.kind == TButtonKind::link && hovering > 0.5) {
        const double y = labelRect.top() + fm.ascent() + fm.underlinePos();
        p.fillRect(QRectF(labelRect.left(), y, labelWidth, std::max(1.0, fm.lineWidth())), fg);
    }
    x += labelWidth;
    if (cap) {
        x += spacing + 2 * z;
        // The cap gets a colour to draw with only on the two kinds with a solid fill; when the
        // button is not usable their fill is the neutral one, and the cap keeps its default look.
        std::optional<QColor> onFill;
        if (usable() && options_.kind == TButtonKind::primary) onFill = tokenColor(onAccent);
        if (usable() && options_.kind == TButtonKind::destructiveFilled) onFill = tokenColor(onBad);
        KeyCap::paint(p, QRectF(x, cy - capSize.height() / 2, capSize.width(), capSize.height()), *options_.key,
                      !options_.prominentKey, onFill, compactCap, z);
    }
    // Brings the opacity back to 1; without it the spinner would be as invisible as the label.
    p.restore();
    if (options_.loading) paintSpinner(p, bounds.center(), 12, fg, spinnerLookNow());
    paintRingInside(p);
}

}  // namespace tolvane

#include "moc_TButton.cpp"
