// Telling a terminal's holder from the programs the kernel shows, and a tmux
// client in control mode from its arguments or those of the ssh that runs it.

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

bool tmuxControlWords(std::string_view program, std::span<const std::string_view> args) {
    return baseName(program) == "tmux" && tmuxControlArgs(args);
}

// ssh's options that take an argument, as its manual lists them.
constexpr std::string_view sshOptionsWithArgument = "BbcDEeFIiJLlmOoPpQRSWw";

// The command ssh runs on the other side, joined as the remote shell reads
// it; empty for none (no command, -N, a subsystem with -s).
std::string sshRemoteCommand(std::span<const std::string> args) {
    std::size_t i = 1;
    bool host = false;
    bool ended = false;  // "--": no more options
    for (; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (!ended && a == "--") {
            ended = true;
            continue;
        }
        if (!ended && a.size() > 1 && a[0] == '-') {
            for (std::size_t k = 1; k < a.size(); ++k) {
                const char c = a[k];
                if (c == 's' || c == 'N') return {};
                if (sshOptionsWithArgument.find(c) != std::string_view::npos) {
                    if (k + 1 == a.size()) ++i;  // the next word is its argument
                    break;
                }
            }
            continue;
        }
        if (host) break;  // the command begins
        host = true;      // ssh reads options again after the host, unless "--" ended them
    }
    if (!host || i >= args.size()) return {};
    std::string command;
    for (; i < args.size(); ++i) {
        if (!command.empty()) command.push_back(' ');
        command.append(args[i]);
    }
    return command;
}

// Whether the remote shell would read the command as nothing but words.
bool plainWords(std::string_view command) noexcept {
    return std::none_of(command.begin(), command.end(), [](char c) {
        return std::string_view("\"'`$\\;&|<>()*?[]{}!#~\n\r").find(c) != std::string_view::npos ||
               static_cast<unsigned char>(c) < 0x20;
    });
}

bool sshRunsTmuxClient(const HolderProcess& p) {
    if (programName(p) != "ssh") return false;
    const std::string command = sshRemoteCommand(p.args);
    if (command.empty() || !plainWords(command)) return false;
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < command.size();) {
        const std::size_t start = command.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(command.find_first_of(" \t", start), command.size());
        words.push_back(std::string_view(command).substr(start, end - start));
        at = end;
    }
    return !words.empty() && tmuxControlWords(words.front(), std::span(words).subspan(1));
}

}  // namespace

bool isShell(const HolderProcess& process, std::span<const std::string> shells) {
    const std::string_view name = programName(process);
    if (name.empty() || name == "tmux" || name == "screen") return false;
    return std::find(wellKnownShells.begin(), wellKnownShells.end(), name) != wellKnownShells.end() ||
           std::any_of(shells.begin(), shells.end(), [&](const std::string& s) { return baseName(s) == name; });
}

bool runsCommand(const HolderProcess& p) {
    for (std::size_t i = 1; i < p.args.size(); ++i) {
        const std::string_view a = p.args[i];
        if (a.size() < 2 || a[0] != '-' || a == "--") return false;
        if (!a.starts_with("--") && a.find('c') != std::string_view::npos) return true;
    }
    return false;
}

bool tmuxControlClient(const HolderProcess& process) {
    if (process.args.empty()) return false;
    const std::vector<std::string_view> args(process.args.begin() + 1, process.args.end());
    return tmuxControlWords(programName(process), args);
}

bool namesTmuxClient(const HolderProcess& process) { return tmuxControlClient(process) || sshRunsTmuxClient(process); }

HolderKind holderKind(std::span<const HolderProcess> group, std::span<const HolderProcess> below, bool ownGroup,
                      std::span<const std::string> shells) {
    if (group.empty()) return HolderKind::unknown;
    if (std::any_of(group.begin(), group.end(), namesTmuxClient)) return HolderKind::tmuxControl;
    // A shell running a command (`sh -c '...'`) is not at its prompt: what
    // it runs speaks for itself.
    const bool shellsOnly = std::all_of(group.begin(), group.end(),
                                        [&](const HolderProcess& p) { return isShell(p, shells) && !runsCommand(p); });
    // What the terminal's own shell started is its jobs', whatever they hold.
    if (ownGroup && shellsOnly) return HolderKind::shell;
    if (std::any_of(below.begin(), below.end(), namesTmuxClient)) return HolderKind::tmuxControl;
    return HolderKind::other;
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

// The length of the UTF-8 character at `s[at]`, 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t at) noexcept {
    const auto b = static_cast<unsigned char>(s[at]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07;
    else return 0;
    if (at + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool outside = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    // C1 controls are controls too.
    if (overlong || outside || (cp >= 0x80 && cp < 0xA0)) return 0;
    return n;
}

}  // namespace

std::string holderName(std::span<const std::string> args) {
    constexpr std::string_view ellipsis = "\u2026";
    std::string out;
    bool cut = false;
    const auto add = [&](std::string_view piece) {
        if (out.size() + piece.size() > maxHolderName - ellipsis.size()) {
            cut = true;
            return false;
        }
        out.append(piece);
        return true;
    };
    for (std::size_t i = 0; i < args.size() && !cut; ++i) {
        const std::string_view arg = args[i];
        if (i > 0 && !add(" ")) break;
        for (std::size_t at = 0; at < arg.size() && !cut;) {
            const auto b = static_cast<unsigned char>(arg[at]);
            if (b >= 0x20 && b < 0x7F) {
                add(arg.substr(at, 1));
                ++at;
            } else if (const std::size_t n = b >= 0x80 ? utf8Length(arg, at) : 0; n > 0) {
                add(arg.substr(at, n));
                at += n;
            } else {
                add("?");
                ++at;
            }
        }
    }
    if (cut) out.append(ellipsis);
    return out;
}

}  // namespace quorrel
