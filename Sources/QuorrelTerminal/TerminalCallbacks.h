// The host callbacks handed to the core: wake-ups to the main thread, actions to the surface's
// bridge, clipboard reads, confirmations and writes, close requests.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "QuorrelTerminal/TerminalSurfaceDelegate.h"
#include "quorrel.h"

namespace quorrel::view {

// Runs `work` now on the main thread, else posts it there once.
void terminalRunOnMain(std::function<void()> work);
// Posts `work` to the main thread even from the main thread, so it runs after the current work.
void terminalRunOnMainNextTurn(std::function<void()> work);

namespace TerminalCallbacks {

// The table for a controller; `wakeup` runs on the main thread for every core wake-up.
quorrel_runtime_callbacks_s table(void* controller);

// "text/plain" or "text/plain;...".
bool isTextMime(const QString& mime);
// The first text item's data (else the first item's) as UTF-8 with repair; none for no items.
std::optional<QString> firstTextRepresentation(const QList<TerminalClipboardContent>& contents);
// Clears the clipboard and writes every item: text items as text, others under their MIME type.
void setPasteboardContents(const QList<TerminalClipboardContent>& contents);

}  // namespace TerminalCallbacks

}  // namespace quorrel::view
