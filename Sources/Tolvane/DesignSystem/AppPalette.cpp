/*
 * Builds a QPalette from the theme's tokens and puts it on the running application.
 * applyAppPalette() works in two stages, first the application's palette, then the background of
 * each top-level window, and it reads the tokens anew on each call, so it has to run again after a
 * theme change.
 */
#include "Tolvane/DesignSystem/AppPalette.h"

#include <QApplication>
#include <QWidget>

#include "Tolvane/DesignSystem/Painting.h"

namespace tolvane {

QPalette appPalette() {
    using T = P::TokenName;
    QPalette pal;
    pal.setColor(QPalette::Window, tokenColor(T::canvas));
    pal.setColor(QPalette::WindowText, tokenColor(T::text));
    pal.setColor(QPalette::Base, tokenColor(T::canvas));
    pal.setColor(QPalette::AlternateBase, tokenColor(T::surface));
    pal.setColor(QPalette::Text, tokenColor(T::text));
    pal.setColor(QPalette::Button, tokenColor(T::surface));
    pal.setColor(QPalette::ButtonText, tokenColor(T::text));
    pal.setColor(QPalette::Highlight, tokenColor(T::accent));
    pal.setColor(QPalette::HighlightedText, tokenColor(T::onAccent));
    pal.setColor(QPalette::ToolTipBase, tokenColor(T::raised));
    pal.setColor(QPalette::ToolTipText, tokenColor(T::text));
    pal.setColor(QPalette::PlaceholderText, tokenColor(T::text3));
    // The calls above set a role for all colour groups at once, so the disabled colours must come
    // after them or be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, tokenColor(T::text3));
    pal.setColor(QPalette::Disabled, QPalette::Text, tokenColor(T::text3));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, tokenColor(T::text3));
    // The style etches disabled text with this colour one pixel down and right.
    pal.setColor(QPalette::Disabled, QPalette::Light, Qt::transparent);
    return pal;
}

void applyAppPalette() {
    // A plain QCoreApplication has no widgets and is skipped too.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Compared first, so an unchanged palette does not send a palette change through the widgets.
    if (const QPalette pal = appPalette(); QApplication::palette() != pal) QApplication::setPalette(pal);
    // A window that set its own background keeps it through the application's palette, so each
    // one is given the new canvas here.
    const QColor canvas = tokenColor(P::TokenName::canvas);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // Popups and tooltips are top-level widgets as well; they are left to the application's
        // palette.
        if (type != Qt::Window && type != Qt::Dialog) continue;
        QPalette own = window->palette();
        if (own.color(QPalette::Window) != canvas) {
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                own.setColor(group, QPalette::Window, canvas);
            window->setPalette(own);
        }
        window->update();
    }
}

}  // namespace tolvane
