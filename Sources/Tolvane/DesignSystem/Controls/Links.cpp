/*
 * Lets through web links that name a host and mailto links; openLink runs that test itself, so its
 * callers need not do it first.
 */
#include "Tolvane/DesignSystem/Controls/Links.h"

#include <QDesktopServices>

namespace tolvane {

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
    return scheme == QLatin1String("mailto");
}

bool openLink(const QUrl& url) {
    if (!isOpenableLink(url)) return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace tolvane
