// The two decisions that make the embedded terminal the app's own: the settings every terminal
// starts from, and the command lines that attach a terminal to its target.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuorrelTerminal/TerminalController.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane::TolvaneTerminal {

// A controller over the app's settings at `fontSize` points, coloured by the app's light and
// dark themes.
std::unique_ptr<quorrel::view::TerminalController> controller(double fontSize);
// The app's settings lines after the defaults (font, unbound zoom chords, term, clipboard...).
quorrel::view::TerminalConfiguration settings(double fontSize);
// The TERM the attach runs under: xterm-quorrel when the terminfo its child searches holds the
// entry, else xterm-256color, so that tmux never meets a terminal type nothing describes.
std::string childTerm();
// The light and dark palettes of the app's resolved themes.
quorrel::view::TerminalTheme theme();

// [cli, "attach", host:target] (+ "--shell"), each word quoted for a POSIX shell.
std::string command(const TermTarget& term, const std::string& cli);
// The surface's command: a /bin/sh line that drops the tmux and unit identity of the app's own
// environment, runs `command` (or /usr/bin/false without a tool) and then touches `sentinel`.
std::string attachLine(const TermTarget& term, const std::optional<std::string>& cli, const std::string& sentinel);
// "tolvane attach host:target --shell", as the plain shell window shows it.
std::string shellDisplayLine(const TermTarget& term);

// What a terminal in fixture mode shows.
std::vector<std::string> fixtureText(const TermTarget& term, const std::optional<std::string>& freshRuntime,
                                     bool underway);

}  // namespace tolvane::TolvaneTerminal
