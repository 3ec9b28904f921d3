/*
 * Checks folder listings, path helpers and shell quoting on real temporary folders and plain
 * strings. Listings are compared as names in order, so one comparison covers sorting, filtering
 * and the folder flag.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Tolvane/Store/FileEntry.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

struct Folder {
    QTemporaryDir dir;
    // Built from dir, so dir has to stay declared first.
    std::string root = dir.path().toStdString();
    // The temporary stream closes at the end of the statement, so the file is complete when this
    // returns.
    void file(const std::string& name) { std::ofstream(root + "/" + name) << "x"; }
    void folder(const std::string& name) { fs::create_directories(root + "/" + name); }
};

std::vector<std::string> names(const std::vector<FileEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name + (e.isDir ? "/" : ""));
    return out;
}

TEST(FileEntry, ListingOrderAndHiddenRules) {
    Folder f;
    for (const char* d : {"Zeta", "alpha", ".config/tool", ".git"}) f.folder(d);
    for (const char* n : {"b", "A", "file10", "file2", ".env", ".DS_Store", ".gitignore"}) f.file(n);
    // Folders come first, case is ignored, and digits compare as numbers, which puts file2 before
    // file10.
    EXPECT_EQ(names(FileEntry::list(f.root, false, std::nullopt)),
              (std::vector<std::string>{"alpha/", "Zeta/", "A", "b", "file2", "file10"}));
    // .git and .DS_Store stay out even when hidden entries are asked for, but .gitignore is
    // listed.
    EXPECT_EQ(
        names(FileEntry::list(f.root, true, std::nullopt)),
        (std::vector<std::string>{".config/", "alpha/", "Zeta/", ".env", ".gitignore", "A", "b", "file2", "file10"}));
    // The hidden folder leading to the given path is kept; the hidden file .env beside it is not.
    const auto kept = names(FileEntry::list(f.root, false, f.root + "/.config/tool"));
    EXPECT_EQ(kept.front(), ".config/");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), ".env"), 0);
    // ".conf" is only the beginning of the name ".config", so it does not make that folder
    // visible.
    EXPECT_EQ(names(FileEntry::list(f.root, false, f.root + "/.conf")).front(), "alpha/");
    const auto entries = FileEntry::list(f.root, false, std::nullopt);
    EXPECT_EQ(entries.front().path, f.root + "/alpha");
    EXPECT_TRUE(FileEntry::list(f.root + "/missing", true, std::nullopt).empty());
    EXPECT_TRUE(FileEntry::list(f.root + "/A", true, std::nullopt).empty());
}

TEST(FileEntry, AncestorsAndAbbreviation) {
    // Neither the root nor the path itself is part of the result.
    EXPECT_EQ(FileEntry::ancestors("/r/a/b/f", "/r"), (std::vector<std::string>{"/r/a", "/r/a/b"}));
    EXPECT_TRUE(FileEntry::ancestors("/r/f", "/r").empty());
    EXPECT_TRUE(FileEntry::ancestors("/r", "/r").empty());
    EXPECT_EQ(FileEntry::ancestors("/a/b", "/"), (std::vector<std::string>{"/a"}));
    EXPECT_EQ(FileEntry::abbreviated("/Users/ana", "/Users/ana"), "~");
    EXPECT_EQ(FileEntry::abbreviated("/Users/ana/src/app", "/Users/ana"), "~/src/app");
    // The home path must end at a separator: "anabel" merely starts with "ana".
    EXPECT_EQ(FileEntry::abbreviated("/Users/anabel", "/Users/ana"), "/Users/anabel");
}

TEST(DropPaths, TypedShellWords) {
    // Words are joined by spaces and one more space follows, so an empty list gives a single
    // space.
    EXPECT_EQ(DropPaths::typed({"/tmp/a b", "/x/it's"}), "/tmp/a\\ b /x/it\\'s ");
    // An escaped tilde stays literal instead of being expanded by the shell.
    EXPECT_EQ(DropPaths::typed({"~/x"}), "\\~/x ");
    EXPECT_EQ(DropPaths::typed({}), " ");
    EXPECT_EQ(DropPaths::typed({"a\\b"}), "a\\\\b ");
    EXPECT_EQ(DropPaths::typed({"$(x)|y;z\n"}), "\\$\\(x\\)\\|y\\;z\n ");
    EXPECT_EQ(DropPaths::typed({"/é ü"}), "/é\\ ü ");
}

}  // namespace
}  // namespace tolvane
