/*
 * Reads a lane's loosely shaped result into commit text, note lines and links. Each reader first
 * checks that the result is an object, then accepts several shapes for its members, such as a
 * plain string or an object with known keys. Notes come from two sources, the result's own lists
 * and the final messages of the runs, and are merged before repeats are removed. Helpers that
 * return pointers point into the JSON value, so that value must outlive their use.
 */
#include "Tolvane/Sidebar/LaneResult.h"

#include <set>

namespace tolvane::LaneResult {

namespace {

// Null covers both an absent key and a value that isn't a string, which lets callers chain
// fallbacks.
const std::string* stringMember(const JSONValue& value, std::string_view key) {
    const JSONValue* member = value.member(key);
    return member ? member->asString() : nullptr;
}

// A string is taken as it is, and an object with a "question" gives that text. {"question": "Use
// B?", "recommend": "yes"} reads "Use B? — recommend: yes". Anything else falls back to its
// display form.
std::string itemText(const JSONValue& item) {
    if (const auto* text = item.asString()) return *text;
    if (item.asObject()) {
        if (const auto* question = stringMember(item, "question")) {
            const auto* recommend = stringMember(item, "recommend");
            return *question + (recommend ? " — recommend: " + *recommend : std::string());
        }
    }
    return item.display();
}

std::string prefixed(const std::string& text, const std::string& head, const std::string& tail = {}) {
    // Text that already carries the head is returned whole, without the tail, so "ASSUMED(x)"
    // isn't wrapped twice while "x" becomes "ASSUMED(x)".
    if (text.starts_with(head)) return text;
    return head + text + tail;
}

// Splits at every line break of Unicode's newline set.
std::vector<std::string> lines(const std::string& text) {
    // Starting with one empty line keeps `back()` valid and makes empty text give one empty line.
    std::vector<std::string> out{std::string()};
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        size_t skip = 0;
        if (c == '\n' || c == '\v' || c == '\f') {
            skip = 1;
        } else if (c == '\r') {
            // "\r\n" counts as one break, so "a\r\nb" gives two lines, not three.
            skip = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (text.compare(i, 2, "\xc2\x85") == 0) {
            // The multi-byte breaks are matched as whole UTF-8 sequences. Near the end of the text
            // `compare` sees a shorter piece, which simply doesn't match.
            skip = 2;
        } else if (text.compare(i, 3, "\xe2\x80\xa8") == 0 || text.compare(i, 3, "\xe2\x80\xa9") == 0) {
            skip = 3;
        }
        if (skip == 0) {
            out.back() += c;
            continue;
        }
        out.emplace_back();
        // The loop adds one itself, so only the remaining bytes of the break are skipped here.
        i += skip - 1;
    }
    return out;
}

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    // For "  ab " the start is 2 and the last kept index 3, which gives a length of 2.
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

std::optional<std::string> commitText(const std::optional<JSONValue>& result) {
    if (!result || !result->asObject()) return std::nullopt;
    const JSONValue* commits = result->member("commits");
    if (!commits || commits->isNull()) return std::nullopt;
    const auto* list = commits->asArray();
    // A value that isn't a list is shown whole, as a single entry.
    if (!list) return commits->display();
    if (list->empty()) return std::nullopt;
    std::string out;
    for (const JSONValue& element : *list) {
        std::string line;
        if (element.asObject()) {
            const auto* sha = stringMember(element, "sha");
            const auto* id = stringMember(element, "id");
            // An object without "sha" or "id" still gets a line, through its display form.
            line = sha ? *sha : id ? *id : element.display();
        } else {
            line = element.asString() ? *element.asString() : element.display();
        }
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

std::vector<std::string> noteLines(const std::optional<JSONValue>& result, const std::optional<JSONValue>& exec) {
    std::vector<std::string> out;
    if (result && result->asObject()) {
        // This order is also the order of the notes shown from the result.
        for (const char* key : {"blocked", "assumed", "denied"}) {
            const JSONValue* member = result->member(key);
            if (!member || member->isNull()) continue;
            std::vector<JSONValue> items;
            if (const auto* list = member->asArray()) {
                items = *list;
            } else {
                // A single value is treated as a list of one, so "blocked": "no key" and
                // "blocked": ["no key"] give the same note.
                items.push_back(*member);
            }
            for (const JSONValue& item : items) {
                const std::string text = itemText(item);
                const std::string k = key;
                out.push_back(k == "blocked"   ? prefixed(text, "BLOCKED: ")
                              : k == "assumed" ? prefixed(text, "ASSUMED(", ")")
                                               : prefixed(text, "Denied: "));
            }
        }
    }
    if (exec && exec->asObject()) {
        for (const auto& [key, run] : *exec->asObject()) {  // a std::map: keys in order
            if (!run.asObject()) continue;
            if (const JSONValue* denied = run.member("denied"); denied && denied->asArray()) {
                // These elements are always given the prefix, whatever their text starts with.
                for (const JSONValue& element : *denied->asArray()) out.push_back("Denied: " + element.display());
            }
            if (const auto* message = stringMember(run, "last_message")) {
                for (const std::string& line : lines(*message)) {
                    const std::string piece = trimmed(line);
                    // Only lines that begin with a marker after trimming count; a marker in
                    // mid-sentence is ignored.
                    if (piece.starts_with("BLOCKED:") || piece.starts_with("ASSUMED(")) out.push_back(piece);
                }
            }
        }
    }
    std::set<std::string> seen;
    // The first of equal lines stays, so notes from the result win their place over repeats from a
    // run. The set is captured by reference because the algorithm may copy the predicate, and the
    // copies must share it.
    std::erase_if(out, [&seen](const std::string& line) { return !seen.insert(line).second; });
    return out;
}

std::vector<RecordedLink> links(const std::optional<JSONValue>& result) {
    std::vector<RecordedLink> out;
    if (!result || !result->asObject()) return out;
    // One set serves all three lists, so an address in "links" and again in "commits" keeps the
    // label of the first.
    std::set<QString> seen;
    for (const char* key : {"links", "commits", "chips"}) {
        const JSONValue* member = result->member(key);
        const auto* list = member ? member->asArray() : nullptr;
        if (!list) continue;
        for (const JSONValue& element : *list) {
            const auto* object = element.asObject();
            const auto* address = object && !object->empty() ? stringMember(element, "url") : nullptr;
            if (!address) continue;
            // Strict mode refuses malformed addresses instead of repairing them.
            const QUrl url(QString::fromStdString(*address), QUrl::StrictMode);
            if (!url.isValid()) continue;
            // Only web addresses open from a lane's result.
            const QString scheme = url.scheme().toLower();
            // An address without a scheme, such as "example.com/x", is dropped here too.
            if (scheme != "http" && scheme != "https") continue;
            if (!seen.insert(url.toString()).second) continue;
            const std::string* label = stringMember(element, "label");
            if (!label) label = stringMember(element, "sha");
            if (!label) label = stringMember(element, "text");
            // The label falls back from "label" to "sha" to "text", and last to the address
            // itself.
            out.push_back({label ? *label : *address, url});
        }
    }
    return out;
}

}  // namespace tolvane::LaneResult
