// Telling a terminal's holder from its foreground group's programs, and a
// tmux client in control mode from its arguments or the line that started it.

#include "termio/TerminalHolder.h"

#include <algorithm>
#include <array>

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

bool separator(char c) noexcept { return c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '`'; }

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

bool lineStartsTmuxControl(std::string_view line) {
    // Words of the line, quotes taken away; a separator ends a command.
    std::vector<std::string> words;
    std::string word;
    const auto endWord = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
    };
    for (const char c : line) {
        if (c == ' ' || c == '\t') {
            endWord();
        } else if (separator(c)) {
            endWord();
            words.emplace_back(1, ';');
        } else if (c != '\'' && c != '"') {
            word.push_back(c);
        }
    }
    endWord();
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (baseName(words[i]) != "tmux") continue;
        std::vector<std::string_view> args;
        for (std::size_t k = i + 1; k < words.size() && words[k] != ";"; ++k) args.push_back(words[k]);
        if (tmuxControlArgs(args)) return true;
    }
    return false;
}

}  // namespace quorrel
