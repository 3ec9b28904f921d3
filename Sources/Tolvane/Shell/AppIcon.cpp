/*
 * Chooses between two icon ids, ink and paper, and paints the chosen one in five sizes as the
 * window icon; stored() returns only ids that apply() accepts.
 */
#include "Tolvane/Shell/AppIcon.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/BrandMarks.h"

namespace tolvane::AppIcon {

namespace {

bool known(std::string_view id) { return id == "ink" || id == "paper"; }

// Paints any id but ink as paper, so apply() checks the id first. The mark's box leaves 18% free
// on each side: at 64 pixels it starts at 11.52 and is 40.96 wide.
QPixmap draw(const std::string& id, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const bool ink = id == "ink";
    fillRounded(p, QRectF(0, 0, side, side), side * 0.22, ink ? QColor(24, 26, 31) : QColor(246, 244, 239));
    p.fillPath(brandMarkPath(QRectF(side * 0.18, side * 0.18, side * 0.64, side * 0.64), true),
               ink ? QColor(246, 244, 239) : QColor(24, 26, 31));
    return pixmap;
}

}  // namespace

std::string stored(const Preferences& defaults, const Environment& env) {
    // An unknown name here falls through to the saved preference instead of ending the search.
    if (const auto icon = lookup(env, "TOLVANE_ICON"); icon && known(*icon)) return std::string(*icon);
    if (const auto icon = defaults.string("appIcon"); icon && known(*icon)) return *icon;
    return "ink";
}

void apply(const std::string& id) {
    if (!known(id) || !qApp) return;
    QIcon icon;
    for (int side : {16, 32, 64, 128, 256}) icon.addPixmap(draw(id, side));
    QApplication::setWindowIcon(icon);
}

}  // namespace tolvane::AppIcon
