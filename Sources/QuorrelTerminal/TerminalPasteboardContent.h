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
std::optional<QString> pasteText(const QMimeData& mime);

}  // namespace quorrel::view
