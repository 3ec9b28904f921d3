#pragma once

#include <QUrl>

namespace tolvane {

// Addresses that controls hand to the desktop: web pages and mail only. Links reach the
// controls from backend data (remote hosts, agents), so anything that could start a local
// program (file:, custom schemes, desktop entries) is refused.
bool isOpenableLink(const QUrl& url);
// Opens an openable link with the desktop's default handler; anything else is ignored.
bool openLink(const QUrl& url);

}  // namespace tolvane
