/*
 * Doubles ampersands for native menus and undoes it again, so shownTitle(menuTitle(t)) gives t
 * back.
 */
#include "Tolvane/DesignSystem/Controls/MenuTitle.h"

namespace tolvane {

QString menuTitle(const QString& title) {
    QString out = title;
    return out.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString shownTitle(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            // The pair is used up here: "&&&" gives one "&", and the third is dropped.
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

}  // namespace tolvane
