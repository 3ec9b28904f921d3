/*
 * Exercises the two halves of pasting: turning clipboard contents into text for a shell, and the
 * private directory that holds staged files. pasteText chooses between file URLs and a string, and
 * local paths leave it escaped; readPaste reaches the same result from a QMimeData, and
 * pasteFailure turns the PasteRead it returns into a message. The staging test takes one temporary
 * tree from creation through the sweep by age to removal, so its steps depend on their order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QMimeData>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "QuorrelTerminal/TerminalFileStaging.h"
#include "QuorrelTerminal/TerminalPasteboardContent.h"

namespace quorrel::view {
namespace {

namespace fs = std::filesystem;

// A line feed or carriage return selects the quoted form, while a tab only gets a backslash.
// Inside quotes an apostrophe closes the quote, adds an escaped one and reopens it, so it's plus a
// carriage return becomes 'it'\''s and the return before the last quote. Characters such as ~, =,
// %, ^ and é pass unchanged.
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

// Local files become escaped paths, a web address keeps its ? and & as they are, and single spaces
// join the items.
TEST(PasteText, FilesWinOverTheStringAndEmptyGivesNothing) {
    EXPECT_EQ(pasteText(QStringLiteral("ignored"),
                        {QUrl::fromLocalFile("/tmp/a b"), QUrl::fromLocalFile("/tmp/c"), QUrl("https://x.org/?q=1&r")}),
              QStringLiteral("/tmp/a\\ b /tmp/c https://x.org/?q=1&r"));
    EXPECT_EQ(pasteText(QStringLiteral("plain"), {}), QStringLiteral("plain"));
    // A null string counts as no text, just like a missing one, so the caller gets nullopt rather
    // than an empty paste.
    EXPECT_EQ(pasteText(QString(), {}), std::nullopt);
    EXPECT_EQ(pasteText(std::nullopt, {}), std::nullopt);
}

// Counts the owner's transfers: each read of a form it holds is one on an X clipboard.
class CountingMime : public QMimeData {
public:
    mutable QStringList transfers;

protected:
    // The base class answers first and only a valid answer is logged, so asking for a form that is
    // not held leaves the list alone. The list is mutable because this override has to be const.
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        QVariant data = QMimeData::retrieveData(mime, type);
        if (data.isValid()) transfers << mime;
        return data;
    }
};

TEST(PasteText, AReadAsksEachFormAtMostOnceAndAListAsksNone) {
    CountingMime text;
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(readPaste(text).text, QStringLiteral("hello"));
    EXPECT_EQ(text.transfers, QStringList{QStringLiteral("text/plain")});

    CountingMime files;
    files.setText(QStringLiteral("ignored"));
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))});
    EXPECT_EQ(readPaste(files).text, QStringLiteral("/tmp/a\\ b"));
    EXPECT_EQ(files.transfers, QStringList{QStringLiteral("text/uri-list")});  // files win unread text

    CountingMime listed;
    listed.setText(QStringLiteral("big"));
    // With true as the second argument the read only finds out whether something is on offer:
    // offered is set, text stays empty and the big string is never transferred.
    const PasteRead offer = readPaste(listed, true);
    EXPECT_TRUE(offer.offered);
    EXPECT_EQ(offer.text, std::nullopt);
    EXPECT_TRUE(listed.transfers.isEmpty());

    const QMimeData empty;
    const PasteRead none = readPaste(empty);
    EXPECT_FALSE(none.offered);
    EXPECT_TRUE(pasteFailure(none).contains(QLatin1String("holds no text")));
    // offered without text means the transfer failed, which is worded differently from a clipboard
    // with nothing to give; the second argument switches the wording to the selection.
    EXPECT_TRUE(pasteFailure({std::nullopt, true}, true).contains(QLatin1String("selection's text did not arrive")));
    EXPECT_TRUE(pasteFailure({QStringLiteral("x"), true}).isEmpty());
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
    // An existing directory that others can read is refused, and so is the link below, although
    // its target has just passed.
    EXPECT_FALSE(TerminalFileStaging::ensurePrivate(root / "open"));
    fs::create_directory_symlink(dir, root / "link");
    EXPECT_FALSE(TerminalFileStaging::ensurePrivate(root / "link"));

    std::ofstream(dir / "old") << "x";
    std::ofstream(dir / "new") << "y";
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "old", now - std::chrono::hours(48));
    // The cutoff is 24 hours ago: the file dated 48 hours back goes, the one just written stays.
    TerminalFileStaging::sweep(dir, now - std::chrono::hours(24));
    EXPECT_FALSE(fs::exists(dir / "old"));
    EXPECT_TRUE(fs::exists(dir / "new"));

    EXPECT_EQ(TerminalFileStaging::removeAll(dir), "");
    EXPECT_FALSE(fs::exists(dir));
    // Removing a directory that was never there gives the same result as a successful removal.
    EXPECT_EQ(TerminalFileStaging::removeAll(root / "never"), "");
}

}  // namespace
}  // namespace quorrel::view
