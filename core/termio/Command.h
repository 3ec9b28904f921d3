#pragma once
// What a child runs: one command line for a shell, or an argument list whose
// first element is the program.

#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

struct Command {
    enum class Form : unsigned char { shell, direct };
    Form form = Form::shell;
    std::string line;               // shell
    std::vector<std::string> args;  // direct

    static Command shell(std::string text) { return {Form::shell, std::move(text), {}}; }
    static Command direct(std::vector<std::string> argv) { return {Form::direct, {}, std::move(argv)}; }
    friend bool operator==(const Command&, const Command&) = default;
};

// The words of a command line: separated by spaces, tabs, CR and LF, ended by
// a NUL; double quotes group and are removed; a run of backslashes before a
// double quote is halved, and an odd run makes that quote ordinary.
std::vector<std::string> shellWords(std::string_view line);

// `word` quoted for a POSIX shell: itself when it holds only safe characters,
// else in single quotes.
std::string shellQuote(std::string_view word);

}  // namespace quorrel
