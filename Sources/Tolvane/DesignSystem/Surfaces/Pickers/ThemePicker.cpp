/*
 * Draws small previews of themes and lets the user pin one theme or follow the system with a light
 * and dark pair. The switch, the cards and the pair popups just write to the shared ThemeState;
 * none of them updates the picker itself. Signals from the theme, system appearance and zoom
 * objects run refresh(), which re-reads the state and sets the switch, status text, popups and
 * card marks together. ThemeMiniature::paint does the preview drawing for both the standalone
 * widget and the cards, taking its colours from the theme it is given rather than from the active
 * one.
 */
#include "Tolvane/DesignSystem/Surfaces/Pickers/ThemePicker.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/Info.h"
#include "Tolvane/DesignSystem/Controls/TPopup.h"
#include "Tolvane/DesignSystem/Controls/TSwitch.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Glyphs/Glyph.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/DesignSystem/ToolTips.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane {

namespace {

using enum P::TokenName;

// Reads the value as 0xRRGGBB: 0x336699 gives red 51, green 102, blue 153. Higher bits are dropped
// and the result is opaque.
QColor rgb(ColorValue v) { return QColor::fromRgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }

// The token font supplies the family; its size and weight are replaced, so the miniature's text
// keeps the sizes its fixed boxes were laid out for.
QFont miniFont(double size, bool medium, bool mono = false) {
    QFont f = mono ? tolvane::font(TType::mono, 1.0) : tolvane::font(TType::body, 1.0);
    f.setPointSizeF(size);
    f.setWeight(medium ? QFont::Medium : QFont::Normal);
    return f;
}

// The miniature's sizes are fixed while fonts differ in width: a label too wide for its box is
// drawn smaller rather than cut.
void label(QPainter& p, const QRectF& box, const QString& s, const QColor& c, const QFont& f) {
    QFont fitted = f;
    // Shrinks in quarter points and stops at 3 even if the text is still too wide, which bounds
    // the loop: a 6 point label takes at most 12 steps.
    while (fitted.pointSizeF() > 3 && QFontMetricsF(fitted).horizontalAdvance(s) > box.width())
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    p.setFont(fitted);
    p.setPen(c);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
}

constexpr double cardPadding = 8;
constexpr double miniatureHeight = 76;

}  // namespace

// ---- ThemeMiniature ----

ThemeMiniature::ThemeMiniature(const AppTheme& theme, QWidget* parent) : QWidget(parent), theme_(theme) {}

// Does not clip, so callers set the rounded clip first. Widths adapt to the rectangle, but the
// vertical positions are fixed: the content pane's cards end 60 below its inner top, which is 66
// of the 76 a card gives.
void ThemeMiniature::paint(QPainter& p, const QRectF& r, const AppTheme& t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Sidebar pane, 48 wide.
    const QRectF side(r.left(), r.top(), 48, r.height());
    p.fillRect(side, t.color(sidebar));
    double y = side.top() + 6;
    for (int i = 0; i < 3; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(text3));
        p.drawEllipse(QRectF(side.left() + 6 + i * 5, y, 3, 3));
    }
    // Steps past the 3 high dots and a gap of 8, so "New" starts 17 below the top, the "Inbox" row
    // 31 and "planner" 51.
    y += 3 + 2 + 6;
    const QFont six = miniFont(6, false), sixMedium = miniFont(6, true);
    const double line = 8;
    label(p, QRectF(side.left() + 6, y, 36, line), "New", t.color(text2), sixMedium);
    y += line + 6;
    const QRectF inbox(side.left() + 6, y, 36, line + 6);
    p.fillPath(continuousRect(inbox, 3), t.color(active));
    label(p, inbox.adjusted(3, 3, -3, -3), "Inbox", t.color(text2), six);
    y += inbox.height() + 6;
    label(p, QRectF(side.left() + 6, y, 36, line), "planner", t.color(text2), six);

    // Content pane: the canvas, graded toward the theme's second stop when it has one.
    const QRectF content(side.right(), r.top(), r.width() - 48, r.height());
    QLinearGradient g(content.topLeft(), content.bottomRight());
    g.setColorAt(0, t.color(canvas));
    // Without a second stop the gradient ends in the canvas colour too, leaving a plain fill.
    g.setColorAt(1, rgb(t.gradient ? *t.gradient : t.chrome[canvas]));
    p.fillRect(content, g);
    const QRectF inner = content.adjusted(6, 6, -6, -6);
    const QRectF message(inner.left(), inner.top(), inner.width(), line + 10);
    p.fillPath(continuousRect(message, 3), t.color(surface));
    label(p, message.adjusted(5, 5, -5, -5), "Ready to continue?", t.color(P::TokenName::text), sixMedium);
    const QFont five = miniFont(5, false, true);
    const double termLine = 7;
    // Padding 4, two lines of 7 with 3 between, a gap of 3, the colour bars at 2 and padding 4
    // make 30. The bars' top below uses the same sums, so change both together.
    const QRectF term(inner.left(), message.bottom() + 6, inner.width(), 4 + termLine * 2 + 3 + 3 + 2 + 4);
    p.fillPath(continuousRect(term, 3), rgb(t.terminal.background));
    // A palette with too few entries yields an invalid QColor instead of a read past its end.
    const auto ansi = [&](size_t i) { return i < t.terminal.ansi.size() ? rgb(t.terminal.ansi[i]) : QColor(); };
    label(p, QRectF(term.left() + 4, term.top() + 4, term.width() - 8, termLine), "$ tolvane status", ansi(6), five);
    label(p, QRectF(term.left() + 4, term.top() + 4 + termLine + 3, term.width() - 8, termLine),
          QStringLiteral("\u25cf planner \u00b7 working"), rgb(t.terminal.foreground), five);
    const double barY = term.top() + 4 + 2 * termLine + 6;
    // Six bars share the width left after the padding and five gaps of 2. In a 160 wide card the
    // terminal box is 84 wide, so a bar is (84 - 8 - 10) / 6 = 11.
    const double barW = (term.width() - 8 - 5 * 2) / 6;
    for (size_t i = 1; i <= 6; ++i)
        p.fillRect(QRectF(term.left() + 4 + static_cast<double>(i - 1) * (barW + 2), barY, barW, 2), ansi(i));
    p.restore();
}

void ThemeMiniature::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipPath(continuousRect(QRectF(rect()), 5));
    paint(p, QRectF(rect()), theme_);
}

// ---- ThemeCard ----

ThemeCard::ThemeCard(const AppTheme& theme, bool selected, std::function<void()> action, QWidget* parent)
    : TPressable(parent), theme_(theme), selected_(selected), action_(std::move(action)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(plainToolTip(QString::fromStdString(theme.name + " \u00b7 " + theme.family)));
    setAccessibleName(QString::fromStdString("Theme: " + theme.name));
}

double ThemeCard::checkSide(double z) { return 12 * z; }

void ThemeCard::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    update();
}

QColor ThemeCard::fillColor() const { return tokenColor(hover() ? P::TokenName::hover : surface); }

QColor ThemeCard::outlineColor() const { return tokenColor(selected_ ? accent : border); }

void ThemeCard::accessibleState(QAccessible::State& state) const { state.selected = selected_; }

QSize ThemeCard::sizeHint() const {
    // Room for the check mark is counted whether or not the card is selected, so selecting it does
    // not change its height.
    const double nameLine = std::max(QFontMetricsF(tolvane::font(TType::small)).height(), checkSide(z()));
    // Rounded up so a fractional line is not cut: a name line of 15.3 gives 16 + 76 + 8 + 15.3 =
    // 115.3, hence 116.
    return {160, static_cast<int>(std::ceil(2 * cardPadding + miniatureHeight + 8 + nameLine))};
}

// The small minimum width lets the three columns shrink well below the hinted 160; the height
// stays fixed.
QSize ThemeCard::minimumSizeHint() const { return {10, sizeHint().height()}; }

void ThemeCard::activate() { runAction(action_); }

void ThemeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds(rect());
    fillRounded(p, bounds, 8, fillColor());
    paintStroked(p, bounds, 8, outlineColor());
    const QRectF inner = bounds.adjusted(cardPadding, cardPadding, -cardPadding, -cardPadding);
    const QRectF mini(inner.left(), inner.top(), inner.width(), miniatureHeight);
    // The clip is confined to this save and restore; left in place, it would cut off the name, the
    // check mark and the focus ring.
    p.save();
    p.setClipPath(continuousRect(mini, 5));
    ThemeMiniature::paint(p, mini, theme_);
    p.restore();
    const QRectF nameRow(inner.left(), mini.bottom() + 8, inner.width(), inner.bottom() - mini.bottom() - 8);
    const double check = checkSide(z());
    // The name gives up the disc's width plus 4, 16 at z = 1, so a long name is elided before it
    // reaches the check mark.
    const QRectF nameBox = nameRow.adjusted(0, 0, selected_ ? -(check + 4) : 0, 0);
    p.setFont(tolvane::font(TType::small));
    p.setPen(tokenColor(P::TokenName::text));
    p.drawText(
        nameBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(p.font()).elidedText(QString::fromStdString(theme_.name), Qt::ElideRight, nameBox.width()));
    if (selected_) {
        // A filled accent disc with a check cut out of it.
        const QRectF disc(nameRow.right() - check, nameRow.center().y() - check / 2, check, check);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tokenColor(accent));
        p.drawEllipse(disc);
        paintGlyph(p, Glyph::check, disc.center(), check * 0.8, tokenColor(onAccent), check / 8);
    }
    // Painted last so the fill and miniature cannot cover it.
    paintRingInside(p);
}

// ---- ThemePicker ----

ThemePicker::ThemePicker() : ThemePicker(ThemeState::shared(), SystemAppearance::shared()) {}

// The final refresh() uses the switch, status text, pair layout and cards, so it must stay after
// they are all built.
ThemePicker::ThemePicker(ThemeState& themes, SystemAppearance& system, QWidget* parent)
    : QWidget(parent), themes_(themes), system_(system) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    switchRow_ = new QWidget(this);
    auto* switchRow = new QHBoxLayout(switchRow_);
    switchRow->setContentsMargins(0, 0, 0, 0);
    sync_ = new TSwitch("Sync with OS", following(), std::nullopt, switchRow_);
    switchRow->addWidget(sync_);
    switchRow->addSpacing(8);
    switchRow->addStretch(1);
    status_ = new TText({}, TType::caption, text2, 1, switchRow_);
    switchRow->addWidget(status_);
    column->addWidget(switchRow_);
    connect(sync_, &TSwitch::isOnChanged, this, [this](bool on) {
        // Turning the switch off pins the theme being drawn at that moment, so the look stays the
        // same.
        if (on) themes_.choose(ThemeState::sync);
        else themes_.choose(inEffect().id);
    });

    pairRow_ = new QWidget(this);
    pairLayout_ = new QHBoxLayout(pairRow_);
    pairLayout_->setContentsMargins(0, 0, 0, 0);
    pairLayout_->setSpacing(12);
    column->addWidget(pairRow_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    int i = 0;
    // Cards keep references to these themes, so the list's entries must outlive them and stay in
    // place. The action copies the id instead.
    for (const AppTheme& theme : AppThemes::all()) {
        auto* card = new ThemeCard(
            theme, false, [this, id = theme.id] { themes_.choose(id); }, this);
        // Fills row by row: the fifth theme, i = 4, lands in row 1, column 1.
        grid->addWidget(card, i / 3, i % 3);
        cards_.push_back(card);
        ++i;
    }
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addWidget(new TText("Themes apply to every window and terminal.", TType::caption, text3, 1, this));

    connect(&themes_, &ThemeState::selectionChanged, this, &ThemePicker::refresh);
    connect(&themes_, &ThemeState::lightIDChanged, this, &ThemePicker::refresh);
    connect(&themes_, &ThemeState::darkIDChanged, this, &ThemePicker::refresh);
    connect(&themes_, &ThemeState::revisionChanged, this, &ThemePicker::refresh);
    connect(&system_, &SystemAppearance::changed, this, &ThemePicker::refresh);
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, &ThemePicker::refresh);
    // Cards are created unselected and the pair row empty; this first call marks the current theme
    // and builds the popups.
    refresh();
}

bool ThemePicker::following() const { return themes_.selection() == ThemeState::sync; }

// While following, the stored pair decides the result by way of the dark flag, which comes from
// the appearance being drawn.
const AppTheme& ThemePicker::inEffect() const {
    return themes_.resolved(matchesDark(drawingAppearance(themes_, system_)));
}

// Builds one labelled popup offering just the themes of the given scheme, and adds it to the row
// with stretch 1 so the two halves share the width.
TPopup* ThemePicker::makePair(bool dark, QHBoxLayout* row) {
    auto* box = new QWidget(pairRow_);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    setTFormFill(box, true);
    stack->addWidget(new TLabel(dark ? "When dark" : "When light", {}, box));
    const std::string& id = dark ? themes_.darkID() : themes_.lightID();
    TPopupOptions o;
    const AppTheme* current = AppThemes::find(id);
    // A stored id that matches no theme shows this name, while the id itself is still passed on as
    // the selected item.
    o.value = current ? QString::fromStdString(current->name) : QStringLiteral("Tolvane");
    for (const AppTheme& theme : AppThemes::all()) {
        if (theme.isDark != dark) continue;
        TMenuItem item;
        item.id = QString::fromStdString(theme.id);
        item.title = QString::fromStdString(theme.name);
        item.action = [this, themeID = theme.id, dark] { themes_.setPair(themeID, dark); };
        o.items.push_back(std::move(item));
    }
    o.selected = QString::fromStdString(id);
    o.stacked = true;
    o.maxWidth = 240;
    auto* popup = new TPopup(std::move(o), box);
    stack->addWidget(popup);
    row->addWidget(box, 1);
    return popup;
}

// Safe to repeat, since it derives everything from the current state. It replaces both popups, so
// a pointer from pairPopup() is good only until the next call.
void ThemePicker::refresh() {
    const bool follow = following();
    const AppTheme& effect = inEffect();
    sync_->setOn(follow);
    status_->setText(follow ? QStringLiteral("Automatic") : QString::fromStdString(effect.name));
    // The popups show the stored pair: rebuilt on every change.
    while (QLayoutItem* item = pairLayout_->takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both go; the box takes its label
        // and popup with it.
        delete item->widget();
        delete item;
    }
    lightPopup_ = makePair(false, pairLayout_);
    darkPopup_ = makePair(true, pairLayout_);
    // The pair is rebuilt even while hidden, so it is current when following is turned on.
    pairRow_->setVisible(follow);
    // Compares ids with the theme in effect, so while following, the mark moves to the other card
    // of the pair when the scheme changes.
    for (ThemeCard* card : cards_) card->setSelected(card->theme().id == effect.id);
}

}  // namespace tolvane

#include "moc_ThemePicker.cpp"
