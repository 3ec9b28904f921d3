/*
 * Rates how well one word fits an entry, by trying matches from strongest to weakest and returning
 * at the first hit. All texts are first cut into lower-cased graphemes, so comparisons never split
 * a visible character. Title matches are tried before the same kind of match in the rest, and a
 * loose in-order match comes late.
 */
#include "Tolvane/Actions/PaletteScoring.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace tolvane::PaletteScoring {

namespace {

using Chars = std::vector<QString>;

// The user-perceived characters of a text, canonically composed and lower-cased.
Chars chars(const QString& text) {
    // Composing makes "e" plus a combining accent equal to the single accented letter.
    const QString s = text.toLower().normalized(QString::NormalizationForm_C);
    Chars out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > start) out.push_back(s.mid(start, next - start));
        start = next;
    }
    return out;
}

bool startsWith(const Chars& text, const Chars& prefix) {
    return prefix.size() <= text.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

bool contains(const Chars& text, const Chars& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

// Splits at the separators without yielding empty words, so "a - b" gives two. With hash set,
// "lane #12" gives "lane" and "12"; otherwise the second stays "#12".
std::vector<Chars> words(const Chars& text, bool hash) {
    static const QString separators[] = {QStringLiteral(" "), QStringLiteral("-"), QString(QChar(0x2014)),
                                         QString(QChar(0x00B7)), QStringLiteral(":")};
    std::vector<Chars> out(1);
    for (const QString& c : text) {
        const bool sep = std::find(std::begin(separators), std::end(separators), c) != std::end(separators) ||
                         (hash && c == QStringLiteral("#"));
        if (!sep) out.back().push_back(c);
        else if (!out.back().empty()) out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

bool anyWordStarts(const Chars& text, const Chars& query, bool hash) {
    const auto ws = words(text, hash);
    return std::any_of(ws.begin(), ws.end(), [&](const Chars& w) { return startsWith(w, query); });
}

bool subsequence(const Chars& needle, const Chars& haystack) {
    auto at = haystack.begin();
    for (const QString& c : needle) {
        // Taking the earliest match leaves the most text for the characters still to come.
        at = std::find(at, haystack.end(), c);
        if (at == haystack.end()) return false;
        ++at;
    }
    return true;
}

}  // namespace

bool isSubsequence(const QString& needle, const QString& haystack) {
    return subsequence(chars(needle), chars(haystack));
}

int score(const QString& queryText, const QString& titleText, const QString& restText) {
    const Chars query = chars(queryText);
    const Chars title = chars(titleText);
    const Chars rest = chars(restText);
    // An empty query is a prefix of anything and scores 100, so callers should pass non-empty
    // words.
    if (startsWith(title, query)) return 100;
    if (anyWordStarts(title, query, false)) return 80;
    if (contains(title, query)) return 60;
    if (anyWordStarts(rest, query, true)) return 40;
    // Short titles, two characters and an equal first letter keep chance hits down: "stng" finds
    // "Settings", "tng" does not pass here.
    if (!title.empty() && title.size() <= 32 && query.size() >= 2 && title.front() == query.front() &&
        subsequence(query, title))
        return 25;
    if (contains(rest, query)) return 15;
    return 0;
}

}  // namespace tolvane::PaletteScoring
