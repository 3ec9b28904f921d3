/*
 * Exercises how the app works out its own identity and how it verifies the folders shipped beside
 * it. Environment and bundle metadata are passed in as plain values, so rules of precedence can be
 * tried without touching the process; a few checks use the running binary and the build tree
 * instead. The folder tests lay out a scratch tree named after the process id, pass its root to
 * the check and compare both the return value (0 or 1) and the text written to a stream. They
 * delete the tree as their last step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tolvane/Bridge/BundledResources.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Precedence for the identifier is a non-empty TOLVANE_BUNDLE_ID, then the bundle's own
// identifier, then a fixed local one. An empty variable counts as unset, so it must not yield an
// empty identifier. expectedBundleID takes no bundle and falls from the variable straight to the
// fixed name.
TEST(AppIdentity, BundleIdentifiers) {
    const BundleInfo bundle{"org.example.tolvane", {{"CFBundleShortVersionString", "1.2.3"}}};
    EXPECT_EQ(AppIdentity::bundleID({}, bundle), "org.example.tolvane");
    EXPECT_EQ(AppIdentity::bundleID({{"TOLVANE_BUNDLE_ID", ""}}, bundle), "org.example.tolvane");
    EXPECT_EQ(AppIdentity::bundleID({{"TOLVANE_BUNDLE_ID", "x.y"}}, bundle), "x.y");
    EXPECT_EQ(AppIdentity::bundleID({}, BundleInfo{}), "local.tolvane.app");
    EXPECT_EQ(AppIdentity::expectedBundleID({{"TOLVANE_BUNDLE_ID", ""}}), "local.tolvane.app");
    EXPECT_EQ(AppIdentity::expectedBundleID({{"TOLVANE_BUNDLE_ID", "x.y"}}), "x.y");
    EXPECT_EQ(AppIdentity::version(bundle), "1.2.3");
    // The bundle above holds one key only, so there is no CLI version to read and the answer is
    // nullopt rather than an empty string.
    EXPECT_EQ(AppIdentity::bundledCLIVersion(bundle), std::nullopt);
    EXPECT_EQ(AppIdentity::version(BundleInfo::main()), TOLVANE_VERSION);
}

// The verdict depends on where the path leads, not on its spelling: /usr/bin/../../tmp/bin/Tolvane
// is really /tmp/bin/Tolvane and is refused like the other temporary places. A bin folder is not
// enough on a removable or mounted volume, and a relative path is refused even though it ends in
// bin/Tolvane.
TEST(AppIdentity, CanHostServer) {
    const std::pair<std::string, bool> cases[] = {
        {"/usr/bin/Tolvane", true},
        {"/usr/local/bin/Tolvane", true},
        {"/opt/tolvane/libexec/Tolvane", true},
        {"/home/u/.local/bin/Tolvane", true},
        {"/media/u/USB/bin/Tolvane", false},
        {"/run/media/u/USB/bin/Tolvane", false},
        {"/mnt/share/bin/Tolvane", false},
        {"/tmp/.mount_Tolvane/usr/bin/Tolvane", false},
        {"/var/tmp/x/bin/Tolvane", false},
        {"/usr/bin/../../tmp/bin/Tolvane", false},
        {"/home/u/Downloads/Tolvane", false},
        {"bin/Tolvane", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(AppIdentity::canHostServer(path), expected) << path;
    // This test binary sits in a build tree.
    EXPECT_TRUE(AppIdentity::canHostServer(AppIdentity::executablePath()));
}

TEST(BundledResources, SelfCheck) {
    const fs::path base = fs::temp_directory_path() / ("resources-" + std::to_string(getpid()));
    const fs::path root = base / "share" / "tolvane";
    for (const char* name : {"icons", "terminal", "terminfo"}) fs::create_directories(root / name);
    fs::create_directories(base / "elsewhere");
    // Resolved up front because the temp directory may itself be reached through a symlink, while
    // the check goes by where folders really lie.
    const std::string rootText = fs::canonical(root).string();

    std::ostringstream out;
    EXPECT_EQ(BundledResources::check(rootText, BundledResources::entries({}, rootText), out), 0);
    EXPECT_EQ(out.str(), "icons: ok\nterminal: ok\nterminfo: ok\n");

    // A folder that resolves outside the resources, and one that is missing.
    fs::remove(root / "terminfo");
    // By name the link lies inside the root, so comparing path prefixes alone would accept it;
    // only following it shows that it leaves. The real folder has to be removed first, since a
    // symlink cannot be created over an existing name.
    fs::create_directory_symlink(base / "elsewhere", root / "terminfo");
    std::ostringstream outside;
    // The entries are handed over out of order and one has no folder at all. The report still
    // comes out as icons, terminal, terminfo, and a nullopt folder gets the same wording as one
    // that resolves elsewhere.
    EXPECT_EQ(BundledResources::check(rootText,
                                      {{"terminfo", (root / "terminfo").string()},
                                       {"icons", (root / "icons").string()},
                                       {"terminal", std::nullopt}},
                                      outside),
              1);
    EXPECT_EQ(outside.str(), "icons: ok\nterminal: missing or outside bundle\nterminfo: missing or outside bundle\n");

    // TOLVANE_APP_ICONS points elsewhere: not inside the bundle.
    std::ostringstream icons;
    EXPECT_EQ(BundledResources::check(
                  rootText, BundledResources::entries({{"TOLVANE_APP_ICONS", (base / "elsewhere").string()}}, rootText),
                  icons),
              1);
    EXPECT_TRUE(icons.str().starts_with("icons: missing or outside bundle\n"));
    // The check reads the icon folder as the app does: a forced folder that is missing is
    // reported, not passed over for the bundled one.
    const auto forcedMissing = BundledResources::entries({{"TOLVANE_APP_ICONS", (base / "none").string()}}, rootText);
    // Index 0 relies on entries listing the icons first.
    EXPECT_EQ(forcedMissing[0].folder, (base / "none").string());

    std::ostringstream noRoot;
    // An empty root fails the check instead of being taken as the current directory or as nothing
    // to verify.
    EXPECT_EQ(BundledResources::check("", BundledResources::entries({}, ""), noRoot), 1);
    fs::remove_all(base);
}

TEST(BundledResources, TheBuildTreePassesTheSelfCheck) {
    // The executable runs from build/Sources, so its root is the build's share/tolvane.
    const std::string root = fs::canonical(TOLVANE_BUNDLE_DIR).string();
    // Skips only when both hold: no terminfo folder was built and tic cannot be found. With tic
    // installed and the folder absent, the test goes on and fails, which exposes a broken build
    // step.
    if (!fs::exists(root + "/terminfo") && std::system("command -v tic >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "built without tic";
    std::ostringstream out;
    EXPECT_EQ(BundledResources::check(root, BundledResources::entries({}, root), out), 0) << out.str();
    EXPECT_EQ(out.str(), "icons: ok\nterminal: ok\nterminfo: ok\n");
}

// Presence alone decides, since the files are empty. With two of the three the answer is nullopt;
// adding SHA256SUMS turns it into the cli folder.
TEST(BundledResources, CarriedToolNeedsAllThreeFiles) {
    const fs::path root = fs::temp_directory_path() / ("carried-" + std::to_string(getpid()));
    fs::create_directories(root / "cli");
    std::ofstream(root / "cli" / "tolvane.pyz") << "";
    std::ofstream(root / "cli" / "install.sh") << "";
    EXPECT_EQ(BundledResources::carriedCLI(root.string()), std::nullopt);
    std::ofstream(root / "cli" / "SHA256SUMS") << "";
    EXPECT_EQ(BundledResources::carriedCLI(root.string()), (root / "cli").string());
    EXPECT_EQ(BundledResources::carriedCLI(""), std::nullopt);
    fs::remove_all(root);
}

// The value is compared as a whole, without trimming or reading it as a number: "1 " and "01" do
// not switch the check on.
TEST(BundledResources, RequestedOnlyByExactlyOne) {
    EXPECT_TRUE(BundledResources::requested({{"TOLVANE_CHECK_RESOURCES", "1"}}));
    for (const char* value : {"true", "1 ", "01", ""}) {
        EXPECT_FALSE(BundledResources::requested({{"TOLVANE_CHECK_RESOURCES", value}})) << value;
    }
    EXPECT_FALSE(BundledResources::requested({}));
}

}  // namespace
}  // namespace tolvane
