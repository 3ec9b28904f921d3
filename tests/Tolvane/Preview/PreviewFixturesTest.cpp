/*
 * Creates the example project for the file explorer in temporary folders and checks its layout,
 * its location and its access rights. The environment is passed in as a map, so the tests choose
 * the home or runtime folder without changing the process environment.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Tolvane/Preview/PreviewFixtures.h"

namespace tolvane::PreviewFixtures {
namespace {

namespace fs = std::filesystem;

TEST(ExplorerTree, LaysOutTheProjectUnderTheFixedHomeAndKeepsWhatExists) {
    QTemporaryDir home;
    const Environment env{{"CFFIXED_USER_HOME", home.path().toStdString()}};
    const fs::path base = home.path().toStdString();
    // The returned path is the src folder inside the project, not the project's own root.
    EXPECT_EQ(explorerTree(env), (base / "src" / "example" / "src").string());
    for (const char* dir : {"docs", "src/api", "src/web", "tests"}) {
        EXPECT_TRUE(fs::is_directory(base / "src/example" / dir)) << dir;
    }
    for (const char* file :
         {"README.md", "Makefile", "src/api/server.py", "src/api/routes.py", "src/web/app.tsx", "tests/test_api.py"}) {
        EXPECT_TRUE(fs::is_regular_file(base / "src/example" / file)) << file;
    }
    EXPECT_TRUE(fs::is_directory(base / "Documents"));
    // Replaces the generated text and builds the tree a second time: files that exist must be left
    // alone. Reading a single word is enough, as the text has no spaces.
    std::ofstream(base / "src/example/README.md") << "kept";
    explorerTree(env);
    std::ifstream readme(base / "src/example/README.md");
    std::string text;
    readme >> text;
    EXPECT_EQ(text, "kept");
}

TEST(ExplorerTree, WithoutAFixedHomeUsesAPrivateFolderOfThisUser) {
    QTemporaryDir runtime;
    const Environment env{{"XDG_RUNTIME_DIR", runtime.path().toStdString()}};
    const fs::path base = explorerBase(env);
    EXPECT_EQ(base, fs::path(runtime.path().toStdString()) / "tolvane" / "explorer-preview");
    EXPECT_EQ(explorerTree(env), (base / "src/example/src").string());
    // The mask leaves the permission bits for owner, group and others; equality with owner_all
    // means that nobody but the owner has access.
    EXPECT_EQ(fs::status(base).permissions() & fs::perms::all, fs::perms::owner_all);
    // No runtime folder: a temporary folder named for this user, never a shared fixed name.
    EXPECT_NE(explorerBase({}).find("tolvane-explorer-preview-"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::PreviewFixtures
