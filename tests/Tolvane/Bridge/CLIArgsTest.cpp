/*
 * Pins down how a user-level word list becomes the real call to the command-line tool: the
 * completed arguments, the child's environment and PATH, the time limit and the short label. The
 * second half covers shell quoting, first against a table and then through a real /bin/sh. Apart
 * from that round trip the functions are tried as plain input and output, so each rule shows up as
 * a table row.
 */
#include <gtest/gtest.h>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Bridge/Shell.h"

namespace tolvane {
namespace {

using Words = std::vector<std::string>;

// An option that takes a value is joined to it with "=" when the value begins with a dash, so "-5"
// cannot be read as an option. The host is added only if the words name none, and --json only if
// it is not already there as a switch. Both go in front of a bare "--", because what follows it
// belongs to another command.
TEST(CLIArgsFull, Table) {
    struct Case {
        Words words;
        std::optional<std::string> host;
        Words expected;
    };
    // In the --full row the next word is consumed even though it looks like an option, which
    // leaves 5 as a plain word. A trailing --text has nothing to consume and stays as it is. An
    // empty host differs from nullopt: it is still sent, as an empty word.
    const Case cases[] = {
        {{"send", "u1", "--text", "-5"}, "h", {"send", "u1", "--text=-5", "--host", "h", "--json"}},
        {{"x", "--host=a"}, "b", {"x", "--host=a", "--json"}},
        {{"x", "--host", "a"}, "b", {"x", "--host", "a", "--json"}},
        // The consumed value is not the JSON switch.
        {{"x", "--text", "--json"}, std::nullopt, {"x", "--text=--json", "--json"}},
        {{"x", "--json"}, std::nullopt, {"x", "--json"}},
        {{"transcript", "t", "--full", "--limit", "5"},
         std::nullopt,
         {"transcript", "t", "--full=--limit", "5", "--json"}},
        {{"run", "--", "--host", "x"}, "h", {"run", "--host", "h", "--json", "--", "--host", "x"}},
        {{"send", "u", "--text"}, std::nullopt, {"send", "u", "--text", "--json"}},
        {{}, std::nullopt, {"--json"}},
        {{}, "", {"--host", "", "--json"}},
        // Case-sensitive membership: not a value option.
        {{"x", "--Text", "-y"}, std::nullopt, {"x", "--Text", "-y", "--json"}},
        // A value that is "--" does not start the tail.
        {{"x", "--note", "--", "y"}, std::nullopt, {"x", "--note=--", "y", "--json"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLIArgs::full(c.words, c.host), c.expected) << Shell::join(c.words);
    }
}

// Whole maps are compared, so a variable that slips through fails the test as surely as one that
// is lost. The tmux variables and the unit, caller and forwarded marks must go, TOLVANE_CLIENT is
// overwritten rather than kept, and HOME passes unchanged.
TEST(CLIArgsEnvironment, SetsIdentityRemovesTmuxAndCompletesPath) {
    const Environment base = {{"HOME", "/home/u"},       {"TMUX", "/tmp/t,1,0"},
                              {"TMUX_PANE", "%1"},       {"TOLVANE_UNIT", "u"},
                              {"TOLVANE_CALLER", "c"},   {"TOLVANE_FORWARDED", "1"},
                              {"TOLVANE_CLIENT", "cli"}, {"PATH", "/usr/local/bin:/usr/bin"}};
    const Environment expected = {{"HOME", "/home/u"},
                                  {"TOLVANE_CLIENT", "app"},
                                  {"TOLVANE_JSON", "1"},
                                  {"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin"}};
    EXPECT_EQ(CLIArgs::environment(base), expected);
    EXPECT_EQ(CLIArgs::environment({}).at("PATH"), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

// The two extra folders are put in front only where absent, and ones already listed keep their
// place. In the last row the empty entries drop out, /opt/homebrew/bin stays behind /a, and only
// /usr/local/bin is prepended. An unset PATH gets the system folders as well; an empty one does
// not.
TEST(ShellPath, Table) {
    EXPECT_EQ(Shell::path("/usr/local/bin:/usr/bin"), "/opt/homebrew/bin:/usr/local/bin:/usr/bin");
    EXPECT_EQ(Shell::path(std::nullopt), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    EXPECT_EQ(Shell::path(""), "/opt/homebrew/bin:/usr/local/bin");
    EXPECT_EQ(Shell::path("::/a::/opt/homebrew/bin:"), "/usr/local/bin:/a:/opt/homebrew/bin");
}

// The limit follows from the leading words, matched by position and case. "host approve" gets 600
// seconds and "host add" 120, while "host" alone, "approve host" and "Start" stay at 30.
TEST(CLIArgsTimeout, Table) {
    const std::pair<Words, double> cases[] = {
        {{"host", "approve", "h1"}, 600},
        {{"host", "add", "x"}, 120},
        {{"tour"}, 120},
        {{"start", "--role", "x"}, 120},
        {{"history", "resume", "i"}, 120},
        {{"host", "deploy"}, 120},
        {{"host"}, 30},
        {{}, 30},
        {{"approve", "host"}, 30},
        {{"Start"}, 30},
    };
    for (const auto& [words, seconds] : cases) {
        EXPECT_EQ(CLIArgs::timeout(words), seconds) << Shell::join(words);
    }
}

// The label is at most the first two words and contains no option: "send u1 --text hi" gives "send
// u1", and a list that starts with an option gives an empty label.
TEST(CLIArgsCommand, Table) {
    const std::pair<Words, std::string> cases[] = {
        {{"host", "add", "box", "--ssh", "a"}, "host add"},
        {{"send", "u1", "--text", "hi"}, "send u1"},
        {{"status", "--json"}, "status"},
        {{"--json"}, ""},
        {{}, ""},
    };
    for (const auto& [words, label] : cases) EXPECT_EQ(CLIArgs::command(words), label);
}

// A single quote cannot be escaped inside single quotes, so it closes the string, adds an escaped
// quote and reopens it. The empty word needs '' or the shell would drop it. Bytes outside ASCII
// are quoted, while words made only of harmless characters stay bare for readability.
TEST(ShellQuote, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"it's", "'it'\\''s'"}, {"", "''"},
        {"a b", "'a b'"},       {"/tmp/x_1.txt", "/tmp/x_1.txt"},
        {"a=b,c", "a=b,c"},     {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"$HOME", "'$HOME'"},   {"-_./:=@%+,", "-_./:=@%+,"},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(Shell::q(word), quoted) << word;
    EXPECT_EQ(Shell::join({"tolvane", "it's", ""}), "tolvane 'it'\\''s' ''");
    EXPECT_EQ(Shell::join({}), "");
}

// A quoted word read back by a real POSIX shell is the word itself.
TEST(ShellQuote, RoundTripsThroughShell) {
    const Words words = {"plain",      "",      "it's",      "a b\tc",  "'''",      "$(touch x)",
                         "`echo`",     "a\\b",  "new\nline", "*?[",     "~",        "caf\xc3\xa9",
                         "\"quoted\"", "!bang", "-n",        "x;y|z&w", "\x01\x7f", "%s"};
    // printf reuses its format for each further argument, so every word comes back followed by a
    // NUL. A newline could not serve as separator, because one of the words contains it.
    std::string script = "printf '%s\\0'";
    for (const auto& word : words) script += " " + Shell::q(word);
    const ShellResult result = Shell::runSync("/bin/sh", {"-c", script}, std::nullopt, 10, std::nullopt);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected;
    // Adds a real NUL character, matching the one printf makes out of the \0 escape in its format.
    for (const auto& word : words) expected += word + '\0';
    EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace tolvane
