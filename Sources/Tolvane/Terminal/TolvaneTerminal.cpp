/*
 * Assembles what an embedded terminal starts with: its configuration, its themes and the shell
 * line that it runs. The controller renders the settings to configuration text and pairs them with
 * the current themes. For the attach line, words are gathered unquoted, joined with quoting by
 * command, then wrapped and quoted once more by attachLine. The fixture text is raw terminal
 * output that stands in for a session.
 */
#include "Tolvane/Terminal/TolvaneTerminal.h"

#include <QString>
#include <cstdlib>

#include "QuorrelTerminal/QuorrelRuntimeResources.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Model/CreateState.h"

namespace tolvane::TolvaneTerminal {

namespace {

using quorrel::view::TerminalConfiguration;

// Shared by settings and childTerm, so the configured type and the one looked up in terminfo stay
// the same.
constexpr const char* terminalType = "xterm-quorrel";

// Ends in a separator because attachLine puts the next command straight after it.
constexpr const char* identityUnset = "unset TMUX TMUX_PANE TOLVANE_UNIT TOLVANE_CALLER TOLVANE_FORWARDED; ";

// The words are left unquoted; callers pass them through Shell::join. Host h and target t with
// isShell set give cli, attach, h:t, --shell.
std::vector<std::string> attachWords(const TermTarget& term, const std::string& cli) {
    std::vector<std::string> words{cli, "attach", term.host + ":" + term.target};
    if (term.isShell) words.emplace_back("--shell");
    return words;
}

std::string rule() {
    std::string out;
    for (int i = 0; i < 46; ++i) out += "\u2500";
    return out;
}

}  // namespace

TerminalConfiguration settings(double fontSize) {
    // In the shift+enter binding the backslashes are doubled, so the configuration text holds the
    // escapes as written, not raw control bytes. The binding sends escape and carriage return, and
    // the view's keyPressEvent does not report that key as a submit.
    return TerminalConfiguration(TerminalConfiguration::defaults(), [fontSize](TerminalConfiguration::Builder& b) {
        b.withFontFamily("DejaVu Sans Mono")
            .withFontSize(static_cast<float>(fontSize))
            .withCustom("keybind", "super+equal=unbind")
            .withCustom("keybind", "super+shift+equal=unbind")
            .withCustom("keybind", "super+minus=unbind")
            .withCustom("keybind", "super+zero=unbind")
            .withCustom("term", terminalType)
            .withCustom("shell-integration", "none")
            .withCustom("clipboard-read", "deny")
            .withCustom("clipboard-write", "allow")
            .withCustom("copy-on-select", "clipboard")
            .withCustom("mouse-shift-capture", "never")
            .withCustom("keybind", "shift+enter=text:\\x1b\\r");
    });
}

std::string childTerm() {
    namespace resources = quorrel::view::QuorrelRuntimeResources;
    // An unset variable becomes nullopt, since a std::string cannot be built from a null pointer.
    const char* dir = std::getenv("QUORREL_RESOURCES_DIR");
    return resources::childTerm(terminalType,
                                resources::childTerminfoTrees(dir ? std::optional<std::string>(dir) : std::nullopt));
}

quorrel::view::TerminalTheme theme() {
    const ThemeState& state = ThemeState::shared();
    return {state.resolved(false).terminal.configuration(), state.resolved(true).terminal.configuration()};
}

std::unique_ptr<quorrel::view::TerminalController> controller(double fontSize) {
    using Source = quorrel::view::TerminalController::ConfigSource;
    return std::make_unique<quorrel::view::TerminalController>(Source::generated(settings(fontSize).rendered()),
                                                               theme(), TerminalConfiguration());
}

std::string command(const TermTarget& term, const std::string& cli) { return Shell::join(attachWords(term, cli)); }

std::string attachLine(const TermTarget& term, const std::optional<std::string>& cli, const std::string& sentinel) {
    // Semicolons, not &&, join the steps, so the sentinel is touched even when the attach fails or
    // /usr/bin/false takes its place.
    const std::string inner = std::string(identityUnset) + "export TOLVANE_CLIENT=app; " +
                              (cli ? command(term, *cli) : std::string("/usr/bin/false")) + "; /usr/bin/touch " +
                              Shell::q(sentinel);
    // A second layer of quoting: the sentinel and the attach words are already quoted for the
    // inner shell, and this makes the whole line one argument to -c.
    return "/bin/sh -c " + Shell::q(inner);
}

std::string shellDisplayLine(const TermTarget& term) {
    return "tolvane " + Shell::join({"attach", term.host + ":" + term.target, "--shell"});
}

std::vector<std::string> fixtureText(const TermTarget& term, const std::optional<std::string>& freshRuntime,
                                     bool underway) {
    if (freshRuntime) {
        // Clears the screen and homes the cursor first. Lines end in \r\n because a bare line feed
        // moves down without going back to the first column.
        std::vector<std::string> out{"\x1b[2J\x1b[H\r\n  " + runtimeDisplayName(*freshRuntime) +
                                     "  \x1b[90m\u00b7 synthetic preview\x1b[0m\r\n\r\n"};
        if (underway)
            out.push_back(
                "  \x1b[90m\u203a Review the project and suggest the next step.\x1b[0m\r\n\r\n  I\u2019ll look "
                "through the project structure first.\r\n\r\n  \x1b[90mReading src/\u2026\x1b[0m\r\n\r\n");
        out.push_back("  \x1b[90m" + rule() + "\x1b[0m\r\n  \u203a \x1b[90mAsk anything\x1b[0m\r\n  \x1b[90m" + rule() +
                      "\x1b[0m\r\n");
        return out;
    }
    std::string palette = "\r\nANSI palette \u00b7 normal and bright\r\n";
    // Each index from 0 to 15 paints two spaces in that background colour, giving a strip 32 cells
    // wide.
    for (int i = 0; i < 16; ++i) palette += "\x1b[48;5;" + std::to_string(i) + "m  ";
    palette += "\x1b[0m\r\n";
    return {
        "\x1b[2J\x1b[H\x1b[36mTolvane synthetic terminal\x1b[0m\r\n\r\nAttached to " + term.host + ":" + term.target +
            " (fixture)\r\nNo agent session or shell is running.\r\n\r\nWaiting for your next instruction\u2026\r\n",
        palette};
}

}  // namespace tolvane::TolvaneTerminal
