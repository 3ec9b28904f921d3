/*
 * Checks where the app looks for the command-line tool and which of those places it accepts.
 * Candidates are built as text from TOLVANE_CLI, the user's override and the tool's home folder,
 * in that order; a second step then picks the first that is an executable file. The same home rule
 * is tested on its own at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Tolvane/Bridge/CLILocator.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

TEST(CLILocator, CandidatesInOrder) {
    const std::string home = Shell::homeDirectory();
    EXPECT_EQ(CLILocator::candidates({{"TOLVANE_CLI", "~/x/tool"}}, " /opt/t "),
              (std::vector<std::string>{home + "/x/tool", "/opt/t", home + "/.tolvane/bin/tolvane"}));
    // Empty TOLVANE_CLI is unset; an override of blanks adds nothing; no trimming of TOLVANE_CLI.
    EXPECT_EQ(CLILocator::candidates({{"TOLVANE_CLI", ""}}, " \t\u00a0\u3000"),
              (std::vector<std::string>{home + "/.tolvane/bin/tolvane"}));
    // TOLVANE_CLI is taken literally, blanks included, whereas the override is trimmed. A leading
    // ~ is expanded in TOLVANE_HOME too, so the last candidate moves to the alt folder.
    EXPECT_EQ(CLILocator::candidates({{"TOLVANE_CLI", " /a "}, {"TOLVANE_HOME", "~/alt"}}, std::nullopt),
              (std::vector<std::string>{" /a ", home + "/alt/bin/tolvane"}));
    EXPECT_EQ(CLILocator::candidates({{"TOLVANE_HOME", "/srv/t"}}, "~"),
              (std::vector<std::string>{home, "/srv/t/bin/tolvane"}));
}

// Only the ends are trimmed, and a line break stops the trimming: "\n/opt/t \n" stays whole,
// including the blank before its final newline.
TEST(CLILocator, TrimsUnicodeBlanksButNotLineBreaks) {
    EXPECT_EQ(CLILocator::trimBlanks("\u2003 /opt/t\t\u00a0"), "/opt/t");
    EXPECT_EQ(CLILocator::trimBlanks("\n/opt/t \n"), "\n/opt/t \n");
    EXPECT_EQ(CLILocator::trimBlanks("a b"), "a b");
    EXPECT_EQ(CLILocator::trimBlanks(""), "");
}

TEST(CLILocator, FirstExecutableSkipsFoldersAndPlainFiles) {
    const fs::path dir = fs::temp_directory_path() / ("locator-" + std::to_string(getpid()));
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    std::ofstream(dir / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "tool", fs::perms::owner_all);
    // Folders normally carry the execute bit as well, so testing for that bit alone would pick
    // this one instead of the tool.
    fs::permissions(dir / "folder", fs::perms::owner_all);
    const std::vector<std::string> list = {(dir / "missing").string(), (dir / "folder").string(),
                                           (dir / "plain").string(), (dir / "tool").string()};
    EXPECT_EQ(CLILocator::firstExecutable(list), (dir / "tool").string());
    EXPECT_EQ(CLILocator::firstExecutable({list[0], list[1], list[2]}), std::nullopt);
    fs::remove_all(dir);
}

TEST(TolvanePaths, HomeAndSupport) {
    EXPECT_EQ(TolvanePaths::home({}), Shell::homeDirectory() + "/.tolvane");
    EXPECT_EQ(TolvanePaths::home({{"TOLVANE_HOME", ""}}), Shell::homeDirectory() + "/.tolvane");
    // The trailing blank survives because TOLVANE_HOME is not trimmed.
    EXPECT_EQ(TolvanePaths::home({{"TOLVANE_HOME", "/x/y "}}), "/x/y ");
    EXPECT_TRUE(TolvanePaths::support().ends_with("/Tolvane"));
}

}  // namespace
}  // namespace tolvane
