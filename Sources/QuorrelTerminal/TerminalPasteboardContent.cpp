/*
 * Turns clipboard data into the text a paste types, and words the message for a paste that brought
 * none. readPaste lists the formats once, fetches the URLs and, only when there are none, the
 * plain text; pasteText then builds the result, and pasteFailure explains an empty PasteRead.
 */
#include "QuorrelTerminal/TerminalPasteboardContent.h"

#include <QMimeData>
#include <QStringList>
#include <algorithm>

namespace quorrel::view {

namespace {

const QString escapedCharacters = QStringLiteral("\\ \t()[]{}<>\"'`!#$&;|*?");

// Tab is left out because the backslash escaping in shellEscape already covers it.
bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != QLatin1Char('\t') && (c.unicode() < 0x20 || c.unicode() == 0x7f); });
}

}  // namespace

QString shellEscape(const QString& text) {
    // A single quote cannot appear inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s' when the word also holds a control
    // character.
    if (hasControl(text)) return QLatin1Char('\'') + QString(text).replace("'", "'\\''") + QLatin1Char('\'');
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (escapedCharacters.contains(c)) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

std::optional<QString> pasteText(const std::optional<QString>& string, const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        if (string && !string->isEmpty()) return string;
        return std::nullopt;
    }
    QStringList pieces;
    for (const QUrl& url : urls) pieces << (url.isLocalFile() ? shellEscape(url.toLocalFile()) : url.toString());
    return pieces.join(QLatin1Char(' '));
}

PasteRead readPaste(const QMimeData& mime, bool offerOnly) {
    const QStringList formats = mime.formats();
    const bool hasUrls = formats.contains(QStringLiteral("text/uri-list"));
    const bool hasText = formats.contains(QStringLiteral("text/plain"));
    PasteRead read{std::nullopt, hasUrls || hasText};
    if (offerOnly) return read;
    // Files win, so the string is read only when no file came.
    const QList<QUrl> urls = hasUrls ? mime.urls() : QList<QUrl>{};
    // An offered URL list that turns out empty falls back to the text, if that was offered too.
    read.text = pasteText(urls.isEmpty() && hasText ? std::optional<QString>(mime.text()) : std::nullopt, urls);
    return read;
}

QString pasteFailure(const PasteRead& read, bool selection) {
    if (read.text) return {};
    const QString source = selection ? QStringLiteral("selection") : QStringLiteral("clipboard");
    // Offered but without text means the transfer brought nothing usable, which copying again may
    // cure.
    if (read.offered)
        return QStringLiteral(
                   "Nothing was pasted: the %1's text did not arrive from the program that holds it. "
                   "Copy it again, then paste.")
            .arg(source);
    return QStringLiteral("Nothing to paste: the %1 holds no text.").arg(source);
}

}  // namespace quorrel::view
