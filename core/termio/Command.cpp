// Splitting and quoting command lines.

#include "termio/Command.h"

namespace quorrel {

std::vector<std::string> shellWords(std::string_view line) {
    // Without a NUL, find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('\0'));
    std::vector<std::string> words;
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        bool quoted = false;
        // Quotes may open in mid-word, so a"b c"d gives the one word ab cd; one left open runs to
        // the end of the line.
        while (i < line.size() && (quoted || !isSpace(line[i]))) {
            if (line[i] == '\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                if (i < line.size() && line[i] == '"') {
                    word.append(n / 2, '\\');
                    // Three backslashes and a quote give one backslash and a literal quote,
                    // stepped over here so it cannot toggle quoted. After two, the quote stays at
                    // i and the next pass toggles on it.
                    if (n % 2 == 1) {
                        word.push_back('"');
                        ++i;
                    }
                } else {
                    word.append(n, '\\');
                }
                continue;
            }
            if (line[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word.push_back(line[i++]);
        }
        // Pushed even when empty, so a bare "" still counts as an argument.
        words.push_back(std::move(word));
    }
    return words;
}

std::string shellQuote(std::string_view word) {
    // An empty word becomes '', since unquoted it would vanish from the command line.
    bool safe = !word.empty();
    for (char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
        if (!ok) safe = false;
    }
    if (safe) return std::string(word);
    std::string out = "'";
    for (char c : word) {
        // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
        // added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out += '\'';
    return out;
}

}  // namespace quorrel
