// Telling a terminal's holder from its foreground group's programs, and a
// tmux client in control mode from its arguments or the line that started it.

#include "termio/TerminalHolder.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

namespace quorrel {

namespace {

std::string_view baseName(std::string_view path) noexcept {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A login shell is started as "-bash".
std::string_view startedAs(std::string_view arg) noexcept {
    const std::string_view name = baseName(arg);
    return name.starts_with('-') ? name.substr(1) : name;
}

constexpr std::array<std::string_view, 16> wellKnownShells = {"sh",   "bash", "rbash", "zsh",   "fish", "dash",
                                                              "ksh",  "mksh", "oksh",  "pdksh", "ash",  "csh",
                                                              "tcsh", "yash", "posh",  "loksh"};

// The program's name: for a multi-call program, the name it was started by.
std::string_view programName(const HolderProcess& p) noexcept {
    std::string_view name =
        p.exe.empty() ? (p.args.empty() ? std::string_view() : startedAs(p.args[0])) : baseName(p.exe);
    if (name != "busybox" && name != "toybox") return name;
    if (!p.args.empty() && startedAs(p.args[0]) != name) return startedAs(p.args[0]);
    return p.args.size() > 1 ? startedAs(p.args[1]) : name;
}

bool isTmuxControlClient(const HolderProcess& p) {
    if (programName(p) != "tmux" || p.args.empty()) return false;
    std::vector<std::string_view> args(p.args.begin() + 1, p.args.end());
    return tmuxControlArgs(args);
}

}  // namespace

bool isShell(const HolderProcess& process, std::span<const std::string> shells) {
    const std::string_view name = programName(process);
    if (name.empty() || name == "tmux" || name == "screen") return false;
    return std::find(wellKnownShells.begin(), wellKnownShells.end(), name) != wellKnownShells.end() ||
           std::any_of(shells.begin(), shells.end(), [&](const std::string& s) { return baseName(s) == name; });
}

HolderKind holderKind(std::span<const HolderProcess> group, std::span<const std::string> shells) {
    if (group.empty()) return HolderKind::unknown;
    if (std::any_of(group.begin(), group.end(), isTmuxControlClient)) return HolderKind::tmuxControl;
    const bool shells_only =
        std::all_of(group.begin(), group.end(), [&](const HolderProcess& p) { return isShell(p, shells); });
    return shells_only ? HolderKind::shell : HolderKind::other;
}

bool tmuxControlArgs(std::span<const std::string_view> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a.size() < 2 || a[0] != '-' || a == "--") return false;  // the command begins
        for (std::size_t k = 1; k < a.size(); ++k) {
            if (a[k] == 'C') return true;
            // A flag with an argument takes the rest of the word, or the next one.
            if (std::string_view("cfLST").find(a[k]) != std::string_view::npos) {
                if (k + 1 == a.size()) ++i;
                break;
            }
        }
    }
    return false;
}

namespace {

// One word of a command line after the shell's quoting, or an operator that
// ends a command (`;`, `&`, `&&`, `|`, `||`, `(`, `)`) or a redirection.
struct ShellToken {
    enum class Kind : std::uint8_t { word, ends, redirect };
    Kind kind = Kind::word;
    std::string text;
};

constexpr int maxDepth = 4;  // commands within commands (ssh host ssh host ...)

bool commandRuns(std::string_view line, int depth, bool* open = nullptr);

// The program a lookup names when it is the whole command word
// (`$(command -v tmux)`, `` `which tmux` ``); empty for anything else.
std::string lookedUp(std::string_view inner);

// A word before a redirection that is its descriptor (`2>`, `{fd}>`).
bool descriptorWord(std::string_view w) noexcept {
    if (w.empty()) return false;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    return w.size() > 2 && w.front() == '{' && w.back() == '}';
}

// Past the lines of the here-documents `docs` waits for, from `at` (the
// start of the line after the one that opened them); npos when the text
// ends before the last one's delimiter.
std::size_t pastHereDocuments(std::string_view s, std::size_t at, std::vector<std::pair<std::string, bool>>& docs) {
    for (const auto& [delimiter, tabs] : docs) {
        while (true) {
            if (at >= s.size()) return std::string_view::npos;
            const std::size_t end = std::min(s.find('\n', at), s.size());
            std::string_view line = s.substr(at, end - at);
            if (tabs) line.remove_prefix(std::min(line.find_first_not_of('\t'), line.size()));
            at = end + 1;
            if (line == delimiter) break;
        }
    }
    docs.clear();
    return at;
}

// `open` (when given) is set when the text ends inside a quote, a command
// substitution, a here-document or after a backslash: a shell reads on.
std::vector<ShellToken> shellTokens(std::string_view s, bool* open = nullptr) {
    std::vector<ShellToken> out;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    bool whole = true;  // the word is one command substitution and nothing else
    std::string inner;
    bool unclosed = false;
    // Here-documents opened on this line: delimiter, leading tabs stripped.
    std::vector<std::pair<std::string, bool>> docs;
    std::optional<bool> docNext;  // the next word is a here-document's delimiter
    const auto endWord = [&] {
        if (!inWord) return;
        if (whole && !inner.empty()) {
            if (std::string name = lookedUp(inner); !name.empty()) word = std::move(name);
        }
        if (docNext) {
            docs.emplace_back(word, *docNext);
            docNext.reset();
        }
        out.push_back({ShellToken::Kind::word, std::move(word)});
        word.clear();
        inner.clear();
        inWord = false;
        quoted = false;
        whole = true;
    };
    const auto text = [&](char c) {
        if (!inner.empty()) whole = false;
        word.push_back(c);
        inWord = true;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '#' && !inWord) {
            i = std::min(s.find('\n', i), s.size()) - 1;  // a comment to the end of its line
        } else if (c == '\n') {
            endWord();
            out.push_back({ShellToken::Kind::ends, "\n"});
            if (docs.empty()) continue;
            const std::size_t at = pastHereDocuments(s, i + 1, docs);
            if (at == std::string_view::npos) {
                unclosed = true;
                break;
            }
            i = at - 1;
        } else if ((c == '<' || c == '>') || (c == '&' && next == '>')) {
            if (inWord && !quoted && descriptorWord(word)) {
                word.clear();
                inWord = false;
            }
            endWord();
            std::string op(1, c);
            while (i + 1 < s.size() && (s[i + 1] == '<' || s[i + 1] == '>' || s[i + 1] == '&')) op.push_back(s[++i]);
            if (op == ">" && i + 1 < s.size() && s[i + 1] == '|') ++i;  // >|
            if (op == "<<") {
                const bool tabs = i + 1 < s.size() && s[i + 1] == '-';
                if (tabs) ++i;
                docNext = tabs;
            }
            out.push_back({ShellToken::Kind::redirect, {}});
        } else if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')') {
            endWord();
            out.push_back({ShellToken::Kind::ends, std::string(1, c)});
        } else if (c == '\\') {
            if (i + 1 >= s.size()) unclosed = true;  // the line goes on in the next
            else if (next == '\n') ++i;
            else text(s[++i]);
            quoted = true;
        } else if (c == '\'') {
            inWord = true;
            quoted = true;
            whole = false;
            for (++i; i < s.size() && s[i] != '\''; ++i) word.push_back(s[i]);
            if (i >= s.size()) unclosed = true;
        } else if (c == '"') {
            inWord = true;
            quoted = true;
            whole = false;
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                if (s[i] == '\\' && i + 1 < s.size() && std::string_view("\"\\$`").find(s[i + 1]) != std::string::npos)
                    ++i;
                word.push_back(s[i]);
            }
            if (i >= s.size()) unclosed = true;
        } else if ((c == '$' && next == '(') || c == '`') {
            // A command substitution, kept whole as one part of the word.
            const bool backtick = c == '`';
            const std::size_t from = i + (backtick ? 1 : 2);
            std::size_t at = from;
            for (int depth = 1; at < s.size(); ++at) {
                if (backtick ? s[at] == '`' : (s[at] == ')' && --depth == 0)) break;
                if (!backtick && s[at] == '(') ++depth;
            }
            if (at >= s.size()) unclosed = true;
            if (inWord || !inner.empty()) whole = false;
            inner = std::string(s.substr(from, at - from));
            word.append(s.substr(i, std::min(at + 1, s.size()) - i));
            inWord = true;
            i = at;
        } else {
            text(c);
        }
    }
    endWord();
    // A here-document opened on the last line waits for its lines.
    if (open) *open = unclosed || !docs.empty() || docNext.has_value();
    return out;
}

std::string lookedUp(std::string_view inner) {
    if (inner.size() > 256) return {};  // a lookup is short; nested ones are not read again and again
    const std::vector<ShellToken> t = shellTokens(inner);
    std::vector<std::string_view> w;
    for (const ShellToken& k : t) {
        if (k.kind != ShellToken::Kind::word) return {};
        w.push_back(k.text);
    }
    if (w.size() < 2) return {};
    const std::string_view first = w.front();
    const bool lookup =
        (first == "which" && w.size() == 2) || ((first == "command" || first == "type" || first == "whence") &&
                                                w.size() == 3 && (w[1] == "-v" || w[1] == "-p" || w[1] == "-P"));
    return lookup ? std::string(baseName(w.back())) : std::string();
}

// NAME=value before a command.
bool assignment(std::string_view w) noexcept {
    const auto eq = w.find('=');
    if (eq == 0 || eq == std::string_view::npos) return false;
    for (std::size_t i = 0; i < eq; ++i) {
        const char c = w[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Skips the options at `i` of a program whose flags in `withArg` take an
// argument (the rest of the word or the next one); "--" ends them.
void skipOptions(std::span<const std::string_view> w, std::size_t& i, std::string_view withArg) noexcept {
    while (i < w.size() && w[i].size() > 1 && w[i][0] == '-') {
        const std::string_view a = w[i++];
        if (a == "--") return;
        if (a.starts_with("--")) continue;
        for (std::size_t k = 1; k < a.size(); ++k)
            if (withArg.find(a[k]) != std::string_view::npos) {
                if (k + 1 == a.size()) ++i;
                break;
            }
    }
}

// The words from `i` on, joined as a shell on the other side reads them.
std::string joined(std::span<const std::string_view> w, std::size_t i) {
    std::string out;
    for (; i < w.size(); ++i) {
        if (!out.empty()) out.push_back(' ');
        out.append(w[i]);
    }
    return out;
}

// Reserved words a command may follow in the same list: `if true; then tmux -CC; fi`.
constexpr std::array<std::string_view, 9> leadingReservedWords = {"if",    "then", "else", "elif", "while",
                                                                  "until", "do",   "{",    "!"};

// Whether the command of the words `w` (quoting taken away) is a tmux
// client in control mode, run directly, through a program that runs the
// rest of its words (env, exec, command, nohup, sudo), or as the command
// ssh runs on the other side or `script` runs.
bool wordsRun(std::span<const std::string_view> w, int depth) {
    std::size_t i = 0;
    while (i < w.size()) {
        if (assignment(w[i])) {
            ++i;
            continue;
        }
        const std::string_view name = baseName(w[i]);
        ++i;
        if (name == "tmux") return tmuxControlArgs(w.subspan(i));
        // Words that run the command after them: the shell's own (a
        // compound command's start, `!`, `time`), and `nice`.
        if (name == w[i - 1] && std::ranges::find(leadingReservedWords, name) != leadingReservedWords.end()) continue;
        if (name == "time") {
            skipOptions(w, i, "fo");
            continue;
        }
        if (name == "nice") {
            skipOptions(w, i, "n");
            continue;
        }
        if (name == "env") {
            skipOptions(w, i, "uCS");
        } else if (name == "exec") {
            skipOptions(w, i, "a");
        } else if (name == "command") {
            for (; i < w.size() && w[i].starts_with('-'); ++i)
                if (w[i].find_first_of("vV") != std::string_view::npos) return false;  // asks, runs nothing
        } else if (name == "nohup") {
            if (i < w.size() && w[i] == "--") ++i;
        } else if (name == "sudo") {
            skipOptions(w, i, "CDghpRrTtUu");
        } else if (name == "ssh") {
            if (depth >= maxDepth) return false;
            skipOptions(w, i, "BbcDEeFIiJLlmOoPpQRSWw");
            if (i++ >= w.size()) return false;  // the host
            skipOptions(w, i, "BbcDEeFIiJLlmOoPpQRSWw");
            return i < w.size() && commandRuns(joined(w, i), depth + 1);
        } else if (name == "script") {
            if (depth >= maxDepth) return false;
            for (; i < w.size() && w[i].size() > 1 && w[i][0] == '-'; ++i) {
                const std::string_view a = w[i];
                if (a.starts_with("--command=")) return commandRuns(a.substr(10), depth + 1);
                if (a == "--command") return i + 1 < w.size() && commandRuns(w[i + 1], depth + 1);
                if (a.starts_with("--")) continue;
                const auto c = a.find('c');
                if (c != std::string_view::npos) {
                    if (c + 1 < a.size()) return commandRuns(a.substr(c + 1), depth + 1);
                    return i + 1 < w.size() && commandRuns(w[i + 1], depth + 1);
                }
                if (a.find_first_of("BIOTm") != std::string_view::npos && a.find_last_of("BIOTm") == a.size() - 1) ++i;
            }
            return false;
        } else {
            return false;
        }
    }
    return false;
}

// Each command of the line in turn: the words up to the operator that ends
// it, redirections and their targets left out.
bool commandRuns(std::string_view line, int depth, bool* open) {
    const std::vector<ShellToken> tokens = shellTokens(line, open);
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        if (i == tokens.size() || tokens[i].kind == ShellToken::Kind::ends) {
            if (wordsRun(words, depth)) return true;
            words.clear();
        } else if (tokens[i].kind == ShellToken::Kind::redirect) {
            if (i + 1 < tokens.size() && tokens[i + 1].kind == ShellToken::Kind::word) ++i;
        } else {
            words.push_back(tokens[i].text);
        }
    }
    return false;
}

// A prompt ends in one of these (or a glyph past ASCII, read as \x01).
bool promptEnd(char c) noexcept { return c == '$' || c == '#' || c == '%' || c == '>' || c == '\x01'; }

// The commands a line shown on the screen may hold after its prompt, one
// for each place within its first run of prompt characters where the prompt
// may end (`remote%# tmux -CC` is a comment after `remote%`); a line with
// none of them is taken whole. bash's history search shows the line found
// after its own prompt. A run longer than a prompt's end gives none: each
// place is read in full, on the key that enters the line.
constexpr std::size_t maxPromptEnds = 16;

std::vector<std::string_view> shownCommands(std::string_view line) {
    for (const std::string_view search : {"(reverse-i-search)`", "(i-search)`"})
        if (line.starts_with(search))
            if (const auto found = line.find("': ", search.size()); found != std::string_view::npos)
                return {line.substr(found + 3)};
    const auto end = std::find_if(line.begin(), line.end(), promptEnd);
    if (end == line.end()) return {line};
    const std::size_t runAt = std::size_t(end - line.begin());
    const std::size_t runEnd = std::size_t(std::find_if_not(end, line.end(), promptEnd) - line.begin());
    if (runEnd - runAt > maxPromptEnds) return {};
    std::vector<std::string_view> out;
    for (std::size_t after = runAt + 1; after <= runEnd; ++after) {
        // A prompt drawn again on the same row (a shell that redraws it after a
        // program left the cursor there) is a prompt still.
        const std::size_t from = std::min(line.find_first_not_of(" \x01"), after);
        const std::string_view prompt = line.substr(from, after - from);
        std::string_view command = line.substr(after);
        while (true) {
            const std::string_view rest = command.substr(std::min(command.find_first_not_of(' '), command.size()));
            if (prompt.empty() || !rest.starts_with(prompt) ||
                (rest.size() > prompt.size() && rest[prompt.size()] != ' '))
                break;
            command = rest.substr(prompt.size());
        }
        // The space a prompt ends in is the prompt's (a here-document's
        // delimiter line is read whole).
        if (command.starts_with(' ')) command.remove_prefix(1);
        out.push_back(command);
    }
    return out;
}

}  // namespace

bool ShellLines::read(std::string_view line, bool& open) const {
    if (pending_.empty()) return commandRuns(line, 0, &open);
    std::string text = pending_;
    text.push_back('\n');
    text.append(line);
    return commandRuns(text, 0, &open);
}

void ShellLines::goOn(std::string_view line, bool open) {
    if (!open) {
        pending_.clear();
        return;
    }
    if (!pending_.empty()) pending_.push_back('\n');
    pending_.append(line);
    // Past the bound the command is forgotten rather than held on to.
    if (pending_.size() > maxPending) pending_.clear();
}

bool ShellLines::entered(std::string_view line) {
    bool open = false;
    const bool starts = read(line, open);
    goOn(line, open);
    return starts && !open;
}

bool ShellLines::enteredShown(std::string_view line, std::optional<std::size_t> commandAt) {
    if (commandAt) return entered(line.substr(std::min(*commandAt, line.size())));
    const std::vector<std::string_view> commands = shownCommands(line);
    if (commands.empty()) {
        pending_.clear();
        return false;
    }
    bool starts = true;
    bool firstOpen = false;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        bool open = false;
        starts = read(commands[k], open) && !open && starts;
        if (k == 0) firstOpen = open;
    }
    goOn(commands.front(), firstOpen);
    return starts;
}

bool commandStartsTmuxControl(std::string_view command) {
    try {
        return commandRuns(command, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool lineStartsTmuxControl(std::string_view line) {
    try {
        ShellLines lines;
        return lines.enteredShown(line, std::nullopt);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool argsStartTmuxControl(std::span<const std::string> args) {
    try {
        std::vector<std::string_view> w(args.begin(), args.end());
        return wordsRun(w, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace quorrel
