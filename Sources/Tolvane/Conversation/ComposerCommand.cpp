/*
 * Turns JSON into command records, builds the sample list and matches typed text against a list of
 * commands. Decoding runs from the page down to its entries, and each text field falls back on its
 * own through text(). The two matchers differ in strictness: filter folds case and ranks loose
 * matches, while command compares names byte for byte. Both hand back copies, so a result stays
 * valid after the list it came from changes.
 */
#include "Tolvane/Conversation/ComposerCommand.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace tolvane {

namespace {

// A value of another type, null included, counts as missing, so get never throws on a mistyped
// field.
std::string text(const nlohmann::json& json, const char* key, std::string fallback) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

ComposerCommand sample(std::string name, std::string description, std::string hint, std::string source,
                       std::string group, std::string behavior) {
    // Has to come before the return: `name` is moved from there and could no longer be read.
    std::string invocation = "/" + name;
    return {std::move(name),  std::move(description), std::move(hint),      std::move(source),
            std::move(group), std::move(behavior),    std::move(invocation)};
}

// Folding goes through QString so that letters outside ASCII are lowered too, and the result holds
// one element per code point, which lets inOrder step over characters instead of UTF-8 bytes.
std::u32string lowered(std::string_view text) {
    const auto ucs4 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toUcs4();
    return {reinterpret_cast<const char32_t*>(ucs4.data()), static_cast<size_t>(ucs4.size())};
}

// Takes the earliest hit for each letter. "rvc" fits "review-changes" with r at 0, v at 2 and c at
// 7; "cr" fails because no r follows that c.
bool inOrder(const std::u32string& query, const std::u32string& name) {
    size_t from = 0;
    for (const char32_t c : query) {
        const size_t at = name.find(c, from);
        if (at == std::u32string::npos) return false;
        // Moving past the hit makes a doubled letter need two places in the name: "oo" does not
        // fit "compact".
        from = at + 1;
    }
    return true;
}

// Only these six ASCII characters end a name, whatever the locale. Bytes of a multi-byte UTF-8
// character never match, so a no-break space stays part of the name.
bool whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<ComposerCommand> ComposerCommand::decode(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    ComposerCommand command;
    command.name = text(json, "name", "");
    command.description = text(json, "description", "");
    command.argument_hint = text(json, "argument_hint", "");
    command.source = text(json, "source", "built-in");
    command.group = text(json, "group", "custom");
    command.behavior = text(json, "behavior", "unsupported");
    // Depends on `name` having been read above. With neither field present the invocation is just
    // "/", and the record still decodes; ComposerCommands::load drops such nameless entries.
    command.invocation = text(json, "invocation", "/" + command.name);
    return command;
}

std::optional<ComposerCommandPage> ComposerCommandPage::decode(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    ComposerCommandPage page;
    if (const auto it = json.find("commands"); it != json.end() && it->is_array()) {
        // An empty array gives an engaged, empty list, while a missing or mistyped key leaves
        // `commands` unset.
        page.commands.emplace();
        for (const auto& item : *it) {
            // An entry that is not an object is skipped without failing the page.
            if (auto command = ComposerCommand::decode(item)) page.commands->push_back(std::move(*command));
        }
    }
    if (const auto it = json.find("mid_message"); it != json.end() && it->is_boolean())
        page.mid_message = it->get<bool>();
    return page;
}

const std::vector<ComposerCommand>& ComposerCommand::examples() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<ComposerCommand> list = [] {
        std::vector<ComposerCommand> out = {
            sample("compact", "Summarize the conversation", "", "built-in", "builtin", "terminal"),
            sample("model", "Choose model and effort", "", "built-in", "builtin", "terminal"),
            sample("resume", "Choose a saved conversation", "", "built-in", "builtin", "terminal"),
            sample("review-changes", "Review a patch for correctness and missing tests", "[path or revision]",
                   "project", "skill", "send"),
            sample("release-notes", "Draft release notes from recent changes", "[revision range]", "user", "skill",
                   "send"),
            sample("tools:check", "Run the project checks and explain failures", "", "plugin", "skill", "send"),
        };
        // These 18 join the six above and the one below to make 25.
        for (int i = 1; i <= 18; ++i) {
            out.push_back(sample("example-" + std::to_string(i), "Synthetic workspace skill " + std::to_string(i), "",
                                 "project", "skill", "send"));
        }
        out.push_back(
            sample("prompts:explain", "Explain a section of the project", "FILE=<path>", "prompt", "custom", "send"));
        return out;
    }();
    return list;
}

namespace ComposerMatch {

// With the samples, "re" gives resume, review-changes and release-notes as prefixes, then
// prompts:explain, where r and a later e occur in order.
std::vector<ComposerCommand> filter(const std::vector<ComposerCommand>& commands, std::string_view query) {
    const auto q = lowered(query);
    std::vector<std::pair<int, size_t>> ranked;
    for (size_t i = 0; i < commands.size(); ++i) {
        const auto n = lowered(commands[i].name);
        int rank;
        // An empty query puts everything in rank 0, so the whole list comes back in its own order.
        // The tests run from strict to loose, because an exact name is also a prefix and a prefix
        // also passes inOrder.
        if (q.empty() || n == q) {
            rank = 0;
        } else if (n.starts_with(q)) {
            rank = 1;
        } else if (inOrder(q, n)) {
            rank = 2;
        } else {
            continue;
        }
        ranked.emplace_back(rank, i);
    }
    // Pairs compare by rank and then by index, which keeps the incoming order within a rank.
    std::stable_sort(ranked.begin(), ranked.end());
    std::vector<ComposerCommand> out;
    out.reserve(ranked.size());
    for (const auto& [rank, i] : ranked) out.push_back(commands[i]);
    return out;
}

std::optional<ComposerCommand> command(std::string_view text, const std::vector<ComposerCommand>& commands) {
    if (!text.starts_with('/')) return std::nullopt;
    text.remove_prefix(1);
    const auto end = std::find_if(text.begin(), text.end(), whitespace);
    // "/compact now" yields "compact". A lone "/" yields an empty name, which matches only a
    // command whose name is empty.
    const std::string_view name(text.begin(), end);
    for (const auto& command : commands) {
        if (command.name == name) return command;
    }
    return std::nullopt;
}

}  // namespace ComposerMatch

}  // namespace tolvane
