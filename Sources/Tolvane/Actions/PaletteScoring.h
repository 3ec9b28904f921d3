#pragma once

// The score of one query word against a palette entry's title and the rest of its text.

#include <QString>

namespace tolvane::PaletteScoring {

// 100 title prefix, 80 title word prefix, 60 in the title, 40 rest word prefix, 25 fuzzy,
// 15 in the rest, 0 no match. Compared by user-perceived characters, lower-cased.
int score(const QString& query, const QString& title, const QString& rest);
bool isSubsequence(const QString& needle, const QString& haystack);

}  // namespace tolvane::PaletteScoring
