/*
 * Turns the words of a backend command into what its child process needs: the argument vector, the
 * environment, a time limit and a label for messages. The functions keep no state and leave their
 * arguments unchanged, so none depends on another having been called first.
 */
#include "Tolvane/Bridge/CLIArgs.h"

#include <algorithm>

namespace tolvane::CLIArgs {

namespace {

constexpr std::array<std::string_view, 4> longFirstWords = {"start", "adopt", "init", "tour"};
constexpr std::array<std::string_view, 5> longPairs = {"host add", "host propose", "host check", "history resume",
                                                       "host deploy"};

std::string firstTwo(const std::vector<std::string>& words) {
    std::string pair = words.empty() ? std::string() : words[0];
    if (words.size() > 1) pair += " " + words[1];
    return pair;
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
    return std::find(set.begin(), set.end(), word) != set.end();
}

}  // namespace

bool takesValue(std::string_view word) { return contains(valueOptions, word); }

std::vector<std::string> full(const std::vector<std::string>& words, const std::optional<std::string>& host) {
    std::vector<std::string> out;
    std::vector<std::string> tail;
    bool sawHost = false;
    bool sawJSON = false;
    size_t i = 0;
    while (i < words.size()) {
        const std::string& word = words[i];
        if (word == "--") {
            tail.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
            break;
        }
        if (word == "--host" || word.starts_with("--host=")) sawHost = true;
        if (word == "--json") sawJSON = true;
        // Taking option and value in one step keeps the value out of the checks above: {"--text",
        // "--json"} becomes "--text=--json" and "--json" is still appended later, and {"--text",
        // "--"} does not end the scan. An option that is the last word passes through alone.
        if (takesValue(word) && i + 1 < words.size()) {
            const std::string& value = words[i + 1];
            if (value.starts_with("-")) {
                out.push_back(word + "=" + value);
            } else {
                out.push_back(word);
                out.push_back(value);
            }
            i += 2;
            continue;
        }
        out.push_back(word);
        ++i;
    }
    // Goes in before the tail, because words after "--" are not read as options. A host already
    // among the words wins over the argument.
    if (host && !sawHost) {
        out.emplace_back("--host");
        out.push_back(*host);
    }
    if (!sawJSON) out.emplace_back("--json");
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Environment environment(const Environment& base) {
    Environment env = base;
    env["TOLVANE_CLIENT"] = "app";
    env["TOLVANE_JSON"] = "1";
    auto path = base.find("PATH");
    // An unset PATH is handed on as absent, which is not the same as an empty one.
    env["PATH"] = Shell::path(path == base.end() ? std::nullopt : std::optional<std::string>(path->second));
    for (const char* key : {"TMUX", "TMUX_PANE", "TOLVANE_UNIT", "TOLVANE_CALLER", "TOLVANE_FORWARDED"}) {
        env.erase(key);
    }
    return env;
}

double timeout(const std::vector<std::string>& words) {
    const std::string pair = firstTwo(words);
    if (words.size() >= 2 && pair == "host approve") return 600;
    if (contains(longFirstWords, words.empty() ? std::string_view() : std::string_view(words[0]))) {
        return 120;
    }
    // The size check keeps a single word such as "host add" from passing as the pair.
    if (words.size() >= 2 && contains(longPairs, pair)) return 120;
    return 30;
}

std::string command(const std::vector<std::string>& words) {
    std::string label;
    for (size_t i = 0; i < words.size() && i < 2; ++i) {
        // An option ends the label even in second place: {"answer", "--accept-all"} gives
        // "answer", while {"host", "ls"} gives "host ls".
        if (words[i].starts_with("-")) break;
        if (i) label += ' ';
        label += words[i];
    }
    return label;
}

}  // namespace tolvane::CLIArgs
