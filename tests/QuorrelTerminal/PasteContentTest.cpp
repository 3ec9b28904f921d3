#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "QuorrelTerminal/TerminalFileStaging.h"
#include "QuorrelTerminal/TerminalPasteboardContent.h"

namespace quorrel::view {
namespace {

namespace fs = std::filesystem;

TEST(ShellEscape, SpecialCharactersGetABackslashAndControlCharactersAQuote) {
    const std::pair<QString, QString> cases[] = {
        {"/Users/me/My Files/a(1).txt", "/Users/me/My\\ Files/a\\(1\\).txt"},
        {"a\tb", "a\\\tb"},
        {"~/x=1%^,é", "~/x=1%^,é"},
        {"$(rm -rf ~)`id`;|&*?!#", "\\$\\(rm\\ -rf\\ ~\\)\\`id\\`\\;\\|\\&\\*\\?\\!\\#"},
        // A line feed would end the command line: the whole word is quoted instead.
        {"evil\nrm -rf ~", "'evil\nrm -rf ~'"},
        {"it's\r", "'it'\\''s\r'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(shellEscape(in), out) << in.toStdString();
}

TEST(PasteText, FilesWinOverTheStringAndEmptyGivesNothing) {
    EXPECT_EQ(pasteText(QStringLiteral("ignored"),
                        {QUrl::fromLocalFile("/tmp/a b"), QUrl::fromLocalFile("/tmp/c"), QUrl("https://x.org/?q=1&r")}),
              QStringLiteral("/tmp/a\\ b /tmp/c https://x.org/?q=1&r"));
    EXPECT_EQ(pasteText(QStringLiteral("plain"), {}), QStringLiteral("plain"));
    EXPECT_EQ(pasteText(QString(), {}), std::nullopt);
    EXPECT_EQ(pasteText(std::nullopt, {}), std::nullopt);
}

TEST(FileStaging, TheDirectoryIsPrivateAndSweptByAge) {
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    const fs::path dir = root / "quorrel-paste";
    ASSERT_TRUE(TerminalFileStaging::ensurePrivate(dir));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::create_directory(root / "open");
    fs::permissions(root / "open", fs::perms(0755));
    EXPECT_FALSE(TerminalFileStaging::ensurePrivate(root / "open"));
    fs::create_directory_symlink(dir, root / "link");
    EXPECT_FALSE(TerminalFileStaging::ensurePrivate(root / "link"));

    std::ofstream(dir / "old") << "x";
    std::ofstream(dir / "new") << "y";
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "old", now - std::chrono::hours(48));
    TerminalFileStaging::sweep(dir, now - std::chrono::hours(24));
    EXPECT_FALSE(fs::exists(dir / "old"));
    EXPECT_TRUE(fs::exists(dir / "new"));

    EXPECT_EQ(TerminalFileStaging::removeAll(dir), "");
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(TerminalFileStaging::removeAll(root / "never"), "");
}

}  // namespace
}  // namespace quorrel::view
