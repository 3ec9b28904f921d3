/*
 * Checks how an icon name is chosen, how its image is found and cached, and when the icon setter
 * is called. Each test starts with a new temporary folder and an empty image cache. The fixture
 * installs a setter that appends to `applied`, so tests count the calls instead of changing a
 * visible icon. Lookups that accept an environment get a small map; apply and select take none, so
 * their test sets the process variable instead.
 */
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "../Controls/ControlsFixture.h"
#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace fs = std::filesystem;
using namespace tolvane::testing;

namespace {

class AppIconsTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(dir.isValid());
        root = fs::path(dir.path().toStdString());
        AppIconManager::clearCache();
        AppIconManager::setIconSetter([this](const std::optional<QImage>& img) { applied.push_back(img); });
    }
    void TearDown() override {
        // The installed lambda captures this fixture, so it is replaced before the fixture is
        // destroyed.
        AppIconManager::setIconSetter({});
        AppIconManager::clearCache();
        ControlsTest::TearDown();
    }
    void writeImage(const fs::path& file, QColor color) {
        QImage img(4, 4, QImage::Format_ARGB32);
        img.fill(color);
        ASSERT_TRUE(img.save(QString::fromStdString(file.string()), "PNG"));
    }
    Environment iconsAt(const fs::path& folder) { return {{"TOLVANE_APP_ICONS", folder.string()}}; }

    QTemporaryDir dir;
    fs::path root;
    std::vector<std::optional<QImage>> applied;
};

}  // namespace

TEST_F(AppIconsTest, StoredChoice) {
    MemoryPreferences defaults;
    EXPECT_EQ(AppIconManager::stored(defaults, {}), "ink");
    defaults.set("appIcon", std::string("paper"));
    // A known name in the environment beats the stored one. An unknown name such as "neon" is
    // passed over, and the stored "paper" is used.
    EXPECT_EQ(AppIconManager::stored(defaults, {{"TOLVANE_ICON", "dusk"}}), "dusk");
    EXPECT_EQ(AppIconManager::stored(defaults, {{"TOLVANE_ICON", "neon"}}), "paper");
    // Names match by exact case, so "Paper" counts as unknown and the default "ink" returns.
    defaults.set("appIcon", std::string("Paper"));
    EXPECT_EQ(AppIconManager::stored(defaults, {}), "ink");
    EXPECT_EQ(AppIconManager::all()[5], (AppIcon{"blueprint", "Blueprint"}));
    EXPECT_FALSE(AppIconManager::icon("../ink"));
}

TEST_F(AppIconsTest, ImagesPreferIcnsThenPngAndStayCached) {
    // Qt reads no icns here: a PNG under the icns name stands in for one.
    writeImage(root / "paper.icns", Qt::red);
    // Both paper files exist in different colours, so the pixel read below tells which one was
    // loaded.
    writeImage(root / "paper.png", Qt::blue);
    writeImage(root / "dusk.png", Qt::green);
    auto paper = AppIconManager::image("paper", iconsAt(root));
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(AppIconManager::image("dusk", iconsAt(root))->pixelColor(0, 0), QColor(Qt::green));
    fs::remove(root / "dusk.png");
    EXPECT_TRUE(AppIconManager::image("dusk", iconsAt(root)));  // from the cache
    EXPECT_FALSE(AppIconManager::image("indigo", iconsAt(root)));
    EXPECT_FALSE(AppIconManager::image("indigo", iconsAt(root / "missing")));
}

TEST_F(AppIconsTest, ApplyAndSelect) {
    MemoryPreferences defaults;
    qputenv("TOLVANE_APP_ICONS", (root / "none").string().c_str());
    AppIconManager::apply("ink");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied[0]);  // back to the installed icon, folder or not
    AppIconManager::select("graphite", defaults);
    EXPECT_EQ(defaults.string("appIcon"), "graphite");  // stored though it has no image
    // Still one call: a choice without an image is remembered, but the setter is left alone.
    EXPECT_EQ(applied.size(), 1u);
    AppIconManager::select("neon", defaults);
    // An unknown name changes neither the preference nor the icon.
    EXPECT_EQ(defaults.string("appIcon"), "graphite");
    writeImage(root / "indigo.png", Qt::blue);
    qputenv("TOLVANE_APP_ICONS", root.string().c_str());
    AppIconManager::select("indigo", defaults);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_TRUE(applied[1]);
    qunsetenv("TOLVANE_APP_ICONS");
}

TEST_F(AppIconsTest, FolderSearch) {
    // Counting up from bin, g is the first ancestor, b the sixth and a the seventh.
    const fs::path exe = root / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "bin";
    fs::create_directories(exe);
    // An explicit folder is returned even though it does not exist.
    EXPECT_EQ(AppIconAssets::directory({{"TOLVANE_APP_ICONS", "/no/such"}}, exe, {}), fs::path("/no/such"));
    EXPECT_FALSE(AppIconAssets::directory({{"TOLVANE_APP_ICONS", ""}}, exe, {}));
    // The sixth ancestor of the executable's folder is searched, the seventh is not.
    fs::create_directories(root / "a" / "app" / "Resources" / "AppIcons");
    EXPECT_FALSE(AppIconAssets::directory({}, exe, {}));
    fs::create_directories(root / "a" / "b" / "app" / "Resources" / "AppIcons");
    EXPECT_EQ(AppIconAssets::directory({}, exe, {}), root / "a" / "b" / "app" / "Resources" / "AppIcons");
    // The installed resources come first.
    fs::create_directories(root / "share" / "icons");
    EXPECT_EQ(AppIconAssets::directory({}, exe, root / "share"), root / "share" / "icons");
}

}  // namespace tolvane
