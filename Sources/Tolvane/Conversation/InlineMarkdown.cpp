#include "Tolvane/Conversation/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace tolvane {

namespace {

bool inlineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool inlinePunct(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x21 && u <= 0x7e && !(u >= '0' && u <= '9') && !(u >= 'A' && u <= 'Z') && !(u >= 'a' && u <= 'z');
}

size_t delimiterSlot(char c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

// A stretch of the block: literal text, or a run of emphasis delimiters whose characters that
// no partner uses stay as text.
struct InlinePiece {
    std::string text;
    unsigned styles = 0;
    std::string link;
    char delimiter = 0;  // '*', '_' or '~' for a delimiter run
    size_t count = 0;    // characters of the run not yet used by a partner
    bool canOpen = false;
    bool canClose = false;
};

struct CodeSpan {
    size_t contentBegin;
    size_t contentEnd;
    size_t end;
};

// Positions of the text with what begins there, sorted by position once filled.
template <class T>
struct PositionTable {
    std::vector<std::pair<size_t, T>> entries;

    void sort() {
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    const T* find(size_t at) const {
        const auto it = std::lower_bound(entries.begin(), entries.end(), at,
                                         [](const auto& entry, size_t position) { return entry.first < position; });
        return it != entries.end() && it->first == at ? &it->second : nullptr;
    }
};

class InlineScanner {
public:
    explicit InlineScanner(std::string_view text) : text_(text) {
        findCodeSpans();
        matchBrackets();
    }

    std::vector<RichRun> runs() {
        std::vector<RichRun> out;
        for (auto& piece : scan(0, text_.size(), {}, true)) {
            std::string shown = piece.delimiter ? std::string(piece.count, piece.delimiter) : std::move(piece.text);
            if (shown.empty()) continue;
            if (!out.empty() && out.back().styles == piece.styles && out.back().link == piece.link) {
                out.back().text += shown;
            } else {
                out.push_back({std::move(shown), piece.styles, std::move(piece.link)});
            }
        }
        return out;
    }

private:
    size_t runLength(size_t at, char c) const {
        size_t end = at;
        while (end < text_.size() && text_[end] == c) ++end;
        return end - at;
    }

    bool escaped(size_t at) const { return text_[at] == '\\' && at + 1 < text_.size() && inlinePunct(text_[at + 1]); }

    // Code spans bind tighter than every other construct: a backtick run opens one when a run
    // of the same length follows; otherwise its backticks are text. The closer is the next
    // whole run of that length, found through one list of runs per length whose cursor only
    // moves forward, so unpaired runs of many lengths stay linear.
    void findCodeSpans() {
        struct Runs {
            std::vector<size_t> starts;
            size_t next = 0;
        };
        std::unordered_map<size_t, Runs> runsOfLength;
        for (size_t j = 0; j < text_.size();) {
            if (text_[j] != '`') {
                ++j;
                continue;
            }
            const size_t m = runLength(j, '`');
            runsOfLength[m].starts.push_back(j);
            j += m;
        }
        size_t i = 0;
        while (i < text_.size()) {
            if (escaped(i)) {
                i += 2;
                continue;
            }
            if (text_[i] != '`') {
                ++i;
                continue;
            }
            const size_t n = runLength(i, '`');
            Runs& runs = runsOfLength[n];
            while (runs.next < runs.starts.size() && runs.starts[runs.next] < i + n) ++runs.next;
            if (runs.next < runs.starts.size()) {
                const size_t close = runs.starts[runs.next];
                spans_.entries.push_back({i, {i + n, close, close + n}});
                i = close + n;
            } else {
                i += n;
            }
        }
    }

    // Brackets pair up outside code spans, innermost first.
    void matchBrackets() {
        std::vector<size_t> open;
        closing_.entries.reserve(
            std::min(std::count(text_.begin(), text_.end(), '['), std::count(text_.begin(), text_.end(), ']')));
        size_t i = 0;
        while (i < text_.size()) {
            if (escaped(i)) {
                i += 2;
                continue;
            }
            if (const CodeSpan* span = text_[i] == '`' ? spans_.find(i) : nullptr) {
                i = span->end;
                continue;
            }
            if (text_[i] == '[') {
                open.push_back(i);
            } else if (text_[i] == ']' && !open.empty()) {
                closing_.entries.push_back({open.back(), i});
                open.pop_back();
            }
            ++i;
        }
        // Pairs come in the order of their "]", which is the order findTargetEnds needs.
        findTargetEnds();
        closing_.sort();
    }

    // A link target runs from "(" to the ")" that balances it, with no blank between; a
    // backslash keeps the character after it from counting. Every target's end is found in
    // one pass, parentheses on a stack, so a text of many "[](" with no ")" stays linear.
    // Code spans do not count here: a target is read as written. A "(" that opens a target
    // follows a "]", never a backslash, so the pass reads the same escapes from it on as a
    // search that starts there would.
    void findTargetEnds() {
        // The "(" right after each paired "]", in text order.
        const auto& pairs = closing_.entries;
        auto opener = [&](size_t k) { return pairs[k].second + 1; };
        auto opens = [&](size_t k) { return opener(k) < text_.size() && text_[opener(k)] == '('; };
        size_t next = 0;
        while (next < pairs.size() && !opens(next)) ++next;
        if (next == pairs.size()) return;
        constexpr size_t plainParen = SIZE_MAX;
        std::vector<size_t> parens;  // the opener's own position, or plainParen
        for (size_t i = opener(next); i < text_.size();) {
            if (next < pairs.size() && opener(next) == i) {
                parens.push_back(i);
                do ++next;
                while (next < pairs.size() && !opens(next));
                ++i;
                continue;
            }
            if (parens.empty()) {
                if (next == pairs.size()) break;
                i = opener(next);
                continue;
            }
            const char c = text_[i];
            if (escaped(i)) {
                i += 2;
                continue;
            }
            if (inlineSpace(c)) {
                parens.clear();
            } else if (c == '(') {
                parens.push_back(plainParen);
            } else if (c == ')' && !parens.empty()) {
                if (parens.back() != plainParen) targetEnds_.entries.push_back({parens.back(), i + 1});
                parens.pop_back();
            }
            ++i;
        }
        targetEnds_.sort();
    }

    // "(target)" right after a link text's "]": the end of the target and the target, when
    // it has no blank and its parentheses balance.
    std::optional<std::pair<size_t, std::string>> destination(size_t close, size_t end) const {
        const size_t* found = targetEnds_.find(close + 1);
        if (!found || *found > end) return std::nullopt;
        std::string target;
        for (size_t i = close + 2; i + 1 < *found; ++i) {
            if (escaped(i)) ++i;
            target += text_[i];
        }
        return std::pair{*found, target};
    }

    InlinePiece delimiterRun(size_t at, size_t n, const std::string& link) const {
        const char c = text_[at];
        const char before = at == 0 ? ' ' : text_[at - 1];
        const char after = at + n >= text_.size() ? ' ' : text_[at + n];
        const bool left = !inlineSpace(after) && (!inlinePunct(after) || inlineSpace(before) || inlinePunct(before));
        const bool right = !inlineSpace(before) && (!inlinePunct(before) || inlineSpace(after) || inlinePunct(after));
        InlinePiece piece;
        piece.link = link;
        piece.delimiter = c;
        piece.count = n;
        // No emphasis inside words, for any delimiter: snake_case_names and 2*3*4 stay as written.
        piece.canOpen = left && (!right || inlinePunct(before));
        piece.canClose = right && (!left || inlinePunct(after));
        return piece;
    }

    std::vector<InlinePiece> scan(size_t begin, size_t end, const std::string& link, bool links) {
        std::vector<InlinePiece> pieces;
        std::string pending;
        auto flush = [&] {
            if (pending.empty()) return;
            pieces.push_back({std::move(pending), 0, link});
            pending.clear();
        };
        size_t i = begin;
        while (i < end) {
            const char c = text_[i];
            if (escaped(i) && i + 1 < end) {
                // The backslash stays; it only keeps the character after it from being syntax.
                pending.append(text_.substr(i, 2));
                i += 2;
                continue;
            }
            if (c == '`') {
                if (const CodeSpan* span = spans_.find(i); span && span->end <= end) {
                    flush();
                    const CodeSpan& s = *span;
                    pieces.push_back({std::string(text_.substr(s.contentBegin, s.contentEnd - s.contentBegin)),
                                      RichRun::code, link});
                    i = s.end;
                    continue;
                }
                const size_t n = runLength(i, '`');
                pending.append(n, '`');
                i += n;
                continue;
            }
            if (c == '[' && links) {
                if (const size_t* close = closing_.find(i); close && *close < end) {
                    if (const auto target = destination(*close, end)) {
                        flush();
                        for (auto& inner : scan(i + 1, *close, target->second, false)) {
                            if (inner.delimiter) {
                                inner.text = std::string(inner.count, inner.delimiter);
                                inner.delimiter = 0;
                            }
                            pieces.push_back(std::move(inner));
                        }
                        i = target->first;
                        continue;
                    }
                }
            }
            if (c == '*' || c == '_' || c == '~') {
                const size_t n = runLength(i, c);
                // Strikethrough takes exactly two tildes; a lone "~" is a home folder.
                if (c == '~' && n != 2) {
                    pending.append(n, c);
                } else {
                    flush();
                    pieces.push_back(delimiterRun(i, std::min(n, end - i), link));
                }
                i += std::min(n, end - i);
                continue;
            }
            pending += c;
            ++i;
        }
        flush();
        pair(pieces);
        return pieces;
    }

    // Each closing run takes the nearest opening run of its character before it; what lies
    // between gets the style, and runs inside the pair can no longer open. Openers wait on a
    // stack, and a search that failed for a character never looks below that point again, so
    // long texts of unpaired runs stay linear.
    static void pair(std::vector<InlinePiece>& pieces) {
        constexpr std::array<unsigned, 3> styles = {RichRun::emphasis, RichRun::strong, RichRun::strikethrough};
        std::array<std::vector<int>, 3> depth;  // +1 where a pair's inside starts, -1 after it ends
        for (auto& d : depth) d.assign(pieces.size() + 1, 0);
        std::vector<size_t> openers;
        std::array<size_t, 3> bottom = {0, 0, 0};
        for (size_t k = 0; k < pieces.size(); ++k) {
            InlinePiece& closer = pieces[k];
            if (!closer.delimiter) continue;
            const size_t slot = delimiterSlot(closer.delimiter);
            while (closer.canClose && closer.count > 0) {
                std::optional<size_t> found;
                for (size_t p = openers.size(); p > bottom[slot]; --p) {
                    const InlinePiece& o = pieces[openers[p - 1]];
                    if (o.delimiter == closer.delimiter && o.count > 0) {
                        found = p - 1;
                        break;
                    }
                }
                if (!found) {
                    bottom[slot] = openers.size();
                    break;
                }
                InlinePiece& opener = pieces[openers[*found]];
                const bool tilde = closer.delimiter == '~';
                const size_t use = tilde || (opener.count >= 2 && closer.count >= 2) ? 2 : 1;
                const size_t style = tilde ? 2 : use == 2 ? 1 : 0;
                ++depth[style][openers[*found] + 1];
                --depth[style][k];
                opener.count -= std::min(use, opener.count);
                closer.count -= std::min(use, closer.count);
                openers.resize(*found + (opener.count > 0 ? 1 : 0));
                for (auto& b : bottom) b = std::min(b, openers.size());
            }
            if (closer.canOpen && closer.count > 0) openers.push_back(k);
        }
        std::array<int, 3> inside = {0, 0, 0};
        for (size_t m = 0; m < pieces.size(); ++m) {
            for (size_t s = 0; s < 3; ++s) {
                inside[s] += depth[s][m];
                if (inside[s] > 0) pieces[m].styles |= styles[s];
            }
        }
    }

    std::string_view text_;
    PositionTable<CodeSpan> spans_;     // by their opening backticks
    PositionTable<size_t> closing_;     // a "[" to its "]"
    PositionTable<size_t> targetEnds_;  // a target's "(" to just past its ")"
};

}  // namespace

namespace InlineMarkdown {

std::vector<RichRun> parse(std::string_view text) {
    if (text.empty()) return {};
    return InlineScanner(text).runs();
}

std::string plain(const std::vector<RichRun>& runs) {
    std::string out;
    for (const auto& run : runs) out += run.text;
    return out;
}

}  // namespace InlineMarkdown

}  // namespace tolvane
