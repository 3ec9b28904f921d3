// What a paste sends to the terminal: plain text, or the paths of pasted files quoted for a
// POSIX shell.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class QMimeData;

namespace quorrel::view {

// A backslash before each shell-special character; a word holding a control character (a
// line feed, say) is single-quoted whole instead, so pasting it never runs a command.
QString shellEscape(const QString& text);

// URLs win over the string: file paths escaped, other URLs as they are, joined by a space.
std::optional<QString> pasteText(const std::optional<QString>& string, const QList<QUrl>& urls);

// One look at a clipboard for a paste. Each question to an X clipboard is a transfer from its
// owner, and a large one comes in parts that some owners serve only once, so the offer is asked
// once and each offered form read at most once. `text` is none when nothing usable came;
// `offered` says the owner listed text or files, so an empty result there is a failed transfer.
struct PasteRead {
    std::optional<QString> text;
    bool offered = false;
};
// With `offerOnly`, nothing but the offer is asked (a list of what a paste would bring).
PasteRead readPaste(const QMimeData& mime, bool offerOnly = false);
// Why nothing was pasted, for the user; empty when the read gave text. `selection` names the
// X selection (Shift+Insert, the middle button) instead of the clipboard.
QString pasteFailure(const PasteRead& read, bool selection = false);

}  // namespace quorrel::view
