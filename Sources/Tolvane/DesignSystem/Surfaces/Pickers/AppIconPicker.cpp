/*
 * Shows app icons as tiles in wrapping rows, to be picked by click or keyboard. The picker reads
 * the chosen id from its preferences and keeps a keyboard cursor, an index into icons_, whose
 * order tiles_ shares. Clicks, Space and Return go through choose(), while the arrows only move
 * the cursor; both end in refresh(), which hands the tiles their selected and cursor flags. The
 * tiles take no keyboard focus, so the picker handles the keys for them. flow() does the layout
 * both for measuring and for placing, which keeps the two in step.
 */
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Tolvane/DesignSystem/Brand/BrandMark.h"
#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

using enum P::TokenName;

double nameHeight() { return QFontMetricsF(tolvane::font(TType::captionMedium)).height(); }

}  // namespace

// ---- AppIconTile ----

AppIconTile::AppIconTile(AppIcon icon, double size, std::function<void()> action, QWidget* parent)
    : TPressable(parent), icon_(std::move(icon)), size_(size), action_(std::move(action)) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString("App icon " + icon_.name));
    setToolTip(QString::fromStdString(icon_.name));
    connect(&selecting_, &AnimatedFlag::changed, this, qOverload<>(&QWidget::update));
}

// refresh() calls this on all tiles at once, so the early return keeps those whose state is the
// same from starting their animation again.
void AppIconTile::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    setToolTip(QString::fromStdString(icon_.name + (on ? " \u00b7 current" : "")));
    selecting_.set(on, Motion::controlMilliseconds());
    update();
}

// This is the keyboard cursor, not the mouse pointer; the name hides QWidget::setCursor.
void AppIconTile::setCursor(bool on) {
    if (cursor_ == on) return;
    cursor_ = on;
    refresh();
}

// Eases from "border" to "borderStrong" with the animation. If the animation is idle but aimed at
// the other state, it is snapped to selected_ first, so a settled outline matches the selection.
QColor AppIconTile::outlineColor() const {
    if (selecting_.target() != selected_ && !selecting_.running()) selecting_.jump(selected_);
    return blend(tokenColor(border), tokenColor(borderStrong), selecting_.value());
}

// Centred across but held at the top, since a long name can make the tile wider than its square.
// With size_ 64 and z() 1 the side is 72, and a tile 100 wide puts it at x = 14.
QRectF AppIconTile::squareRect() const {
    const double pad = 4 * z();
    const double side = size_ + 2 * pad;
    return {(width() - side) / 2, 0, side, side};
}

void AppIconTile::accessibleState(QAccessible::State& state) const { state.selected = selected_; }

// Measures the name in captionMedium even though an unselected tile draws it in caption, so
// selecting a tile does not change its size and shift its neighbours.
QSize AppIconTile::sizeHint() const {
    const double side = size_ + 8 * z();
    const double name =
        QFontMetricsF(tolvane::font(TType::captionMedium)).horizontalAdvance(QString::fromStdString(icon_.name));
    return {static_cast<int>(std::ceil(std::max(side, name))),
            static_cast<int>(std::ceil(side + 6 * z() + nameHeight()))};
}

void AppIconTile::activate() { runAction(action_); }

void AppIconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square = squareRect();
    if (hover()) fillRounded(p, square, 8, tokenColor(P::TokenName::hover));
    paintStroked(p, square, 8, outlineColor());
    const double pad = 4 * z();
    const QRectF preview = square.adjusted(pad, pad, -pad, -pad);
    if (auto img = AppIconManager::image(icon_.id)) {
        // Fits the image inside the preview without distortion: 200 x 100 in a 64 x 64 preview
        // becomes 64 x 32, centred.
        const QSizeF fitted = QSizeF(img->size()).scaled(preview.size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(preview.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), *img);
    } else {
        // Without an image the brand mark stands in on a plate. With size_ 64 and z() 1 the plate
        // is 56 wide and the mark's box 32.
        const QRectF plate = preview.adjusted(pad, pad, -pad, -pad);
        fillRounded(p, plate, 10, tokenColor(surface));
        const double inset = 12 * z();
        p.fillPath(BrandMarkShape{}.path(plate.adjusted(inset, inset, -inset, -inset)), tokenColor(text3));
    }
    // Uses the same 6 * z() gap that sizeHint() reserves; change both together or the name no
    // longer fits below the square.
    const QRectF nameBox(0, square.bottom() + 6 * z(), width(), height() - square.bottom() - 6 * z());
    p.setFont(tolvane::font(selected_ ? TType::captionMedium : TType::caption));
    p.setPen(tokenColor(selected_ ? P::TokenName::text : text2));
    p.drawText(nameBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(icon_.name));
    paintRingInside(p);
}

// ---- AppIconPicker ----

AppIconPicker::AppIconPicker(std::vector<AppIcon> icons, double tile, QWidget* parent)
    : AppIconPicker(std::move(icons), tile, Preferences::standard(), parent) {}

AppIconPicker::AppIconPicker(std::vector<AppIcon> icons, double tile, Preferences& defaults, QWidget* parent)
    : QWidget(parent), icons_(std::move(icons)), defaults_(defaults) {
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Without this flag a layout would not ask heightForWidth(), and wrapped rows would not get
    // their height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName("App icon");
    for (size_t i = 0; i < icons_.size(); ++i) {
        auto* t = new AppIconTile(
            icons_[i], tile,
            [this, i] {
                // A click moves the cursor too, so the arrow keys carry on from the clicked tile.
                cursor_ = static_cast<int>(i);
                choose(icons_[i].id);
            },
            this);
        tiles_.push_back(t);
    }
    connect(&AppIconChoice::shared(), &AppIconChoice::changed, this, &AppIconPicker::refresh);
    // updateGeometry() brings a resize only if the size really changes, so the tiles are also
    // placed anew here at the current width.
    connect(&ZoomState::shared(), &ZoomState::levelChanged, this, [this] {
        updateGeometry();
        flow(width(), true);
    });
    refresh();
}

// With nothing stored, "ink" counts as chosen; if no listed icon has the chosen id, no tile shows
// as selected.
std::string AppIconPicker::appIcon() const { return defaults_.string("appIcon").value_or("ink"); }

void AppIconPicker::choose(const std::string& id) {
    // The tiles' selected looks ease over the control duration (halved with reduced motion).
    AppIconManager::select(id, defaults_);
    refresh();
}

// Stops at both ends instead of wrapping: with 5 icons, a step right from 4 stays at 4. The empty
// check must come first, as std::clamp is undefined when its upper bound, here -1, lies below the
// lower.
void AppIconPicker::move(int step) {
    if (icons_.empty()) return;
    cursor_ = std::clamp(cursor_ + step, 0, static_cast<int>(icons_.size()) - 1);
    refresh();
}

void AppIconPicker::refresh() {
    const std::string chosen = appIcon();
    for (size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setSelected(icons_[i].id == chosen);
        // The cursor shows only while the picker has the focus, which is why both focus events
        // call refresh().
        tiles_[i]->setCursor(hasFocus() && cursor_ == static_cast<int>(i));
    }
}

void AppIconPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: move(-1); break;
    case Qt::Key_Right: move(1); break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!icons_.empty()) choose(icons_[static_cast<size_t>(cursor_)].id);
        break;
    // Returns before the accept below, so QWidget can pass a key not used here on to the parent.
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

// Each show puts the cursor back on the chosen icon, or on the first when the chosen one is not
// listed.
void AppIconPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const std::string chosen = appIcon();
    const auto it = std::find_if(icons_.begin(), icons_.end(), [&](const AppIcon& i) { return i.id == chosen; });
    cursor_ = it == icons_.end() ? 0 : static_cast<int>(it - icons_.begin());
    refresh();
}

void AppIconPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    refresh();
}

void AppIconPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    refresh();
}

// Fills rows from the left and returns the height needed; tiles move only when place is true. With
// z() 1, width 200 and three tiles of 72 x 92, two fit at x = 8 and 88. The third would end at
// 240, past 192, so it wraps to y = 108, and the height is 208.
int AppIconPicker::flow(int width, bool place) const {
    const double spacing = 8 * z(), pad = 8 * z();
    double x = pad, y = pad, rowHeight = 0;
    for (AppIconTile* t : tiles_) {
        const QSize s = t->sizeHint();
        // The x > pad test keeps a tile wider than the picker in the row it starts, rather than
        // leaving an empty row above it.
        if (x > pad && x + s.width() > width - pad) {
            x = pad;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        if (place) t->setGeometry(QRect(QPoint(static_cast<int>(x), static_cast<int>(y)), s));
        x += s.width() + spacing;
        rowHeight = std::max(rowHeight, static_cast<double>(s.height()));
    }
    return static_cast<int>(std::ceil(y + rowHeight + pad));
}

int AppIconPicker::heightForWidth(int width) const { return flow(width, false); }

// Wide enough for all tiles in one row. The gap is rounded up per tile, so fractions at odd zooms
// cannot force a wrap.
QSize AppIconPicker::sizeHint() const {
    int w = static_cast<int>(std::ceil(16 * z()));
    for (AppIconTile* t : tiles_) w += t->sizeHint().width() + static_cast<int>(std::ceil(8 * z()));
    return {w, flow(w, false)};
}

// The widest tile plus both pads, with the height the rows then need.
QSize AppIconPicker::minimumSizeHint() const {
    int w = 0;
    for (AppIconTile* t : tiles_) w = std::max(w, t->sizeHint().width());
    w += static_cast<int>(std::ceil(16 * z()));
    return {w, flow(w, false)};
}

void AppIconPicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    flow(width(), true);
}

void AppIconPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    fillRounded(p, QRectF(rect()), 8, tokenColor(inset));
}

}  // namespace tolvane

#include "moc_AppIconPicker.cpp"
