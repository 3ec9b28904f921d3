/*
 * Runs the launcher with its steps replaced by recorders and compares the order of the calls, the
 * exit status and the printed text. A second group fills a temporary folder with one
 * plain-coloured image for each icon, so that a single pixel of the window icon tells which one is
 * shown. The folder variable, the icon cache and the application's window icon belong to the whole
 * process, so the fixture sets them before each icon test and resets them after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <sstream>

#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/Surfaces/Pickers/AppIconPicker.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/Launcher.h"

namespace tolvane {
namespace {

// The steps capture this recorder by address, so it must outlive them and stay where it is.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::string> failures;
    Launcher::Steps steps() {
        Launcher::Steps s;
        s.checkResources = [this] { calls.push_back("check"); };
        s.runTmuxServer = [this] { calls.push_back("tmux"); };
        s.preparePreview = [this] { calls.push_back("preview"); };
        s.themeFailures = [this] {
            calls.push_back("audit");
            return failures;
        };
        // Not recorded in the calls; the number shows up only in the audit's summary.
        s.themeCount = [] { return size_t(10); };
        s.runApplication = [this] {
            calls.push_back("app");
            return 0;
        };
        return s;
    }
};

int run(Recorder& r, std::vector<std::string> args, Environment env, std::string* printed = nullptr) {
    std::ostringstream out;
    const int status = Launcher::run(
        args, [&env] { return env; }, r.steps(), out);
    // Replaces the text rather than adding to it, so one string can serve several runs.
    if (printed) *printed = out.str();
    return status;
}

// A switch counts only as a whole argument, even in first place, and a variable only when it is
// exactly 1: "01" leaves the audit off. The audit also needs the preview, and then takes the place
// of the application.
TEST(Launcher, ModesByArgumentsAndExactSwitches) {
    const struct {
        std::vector<std::string> args;
        Environment env;
        std::vector<std::string> calls;
    } cases[] = {
        {{"Tolvane"}, {}, {"check", "app"}},
        {{"Tolvane", "--tmux-server"}, {{"TOLVANE_PREVIEW", "1"}}, {"check", "tmux"}},
        {{"--tmux-server"}, {}, {"check", "tmux"}},
        {{"Tolvane", "--tmux-server=x"}, {}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "true"}, {"TOLVANE_THEME_AUDIT", "1"}}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_THEME_AUDIT", "1"}}, {"check", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}}, {"check", "preview", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "01"}}, {"check", "preview", "app"}},
        {{"Tolvane"}, {{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "1"}}, {"check", "preview", "audit"}},
    };
    for (const auto& c : cases) {
        Recorder r;
        run(r, c.args, c.env);
        EXPECT_EQ(r.calls, c.calls);
    }
}

TEST(Launcher, ThemeAuditPrintsFailuresThenTheSummary) {
    const Environment audit{{"TOLVANE_PREVIEW", "1"}, {"TOLVANE_THEME_AUDIT", "1"}};
    Recorder clean;
    std::string printed;
    EXPECT_EQ(run(clean, {"Tolvane"}, audit, &printed), 0);
    EXPECT_EQ(printed, "10 themes · 0 palette failures\n");

    Recorder failing;
    failing.failures = {"tolvane-dark: text3 on canvas"};
    EXPECT_EQ(run(failing, {"Tolvane"}, audit, &printed), 3);
    EXPECT_EQ(printed, "tolvane-dark: text3 on canvas\n10 themes · 1 palette failures\n");
}

// An icon folder whose variants are told apart by colour.
class LaunchIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const AppIcon& icon : AppIconManager::all()) {
            QImage img(8, 8, QImage::Format_ARGB32);
            img.fill(colorOf(icon.id));
            ASSERT_TRUE(img.save(dir.filePath(QString::fromStdString(icon.id) + ".png"), "PNG"));
        }
        qputenv("TOLVANE_APP_ICONS", dir.path().toLocal8Bit());
        // Images cached before the variable changed would otherwise hide the new folder.
        AppIconManager::clearCache();
        QApplication::setWindowIcon(QIcon());
    }
    void TearDown() override {
        qunsetenv("TOLVANE_APP_ICONS");
        AppIconManager::clearCache();
        AppIconManager::setIconSetter({});
        QApplication::setWindowIcon(QIcon());
    }
    static QColor colorOf(const std::string& id) {
        const auto& all = AppIconManager::all();
        const auto at = std::find_if(all.begin(), all.end(), [&](const AppIcon& i) { return i.id == id; });
        // The hue is the position times 50, so position 2 gives 100; hues end at 359, which leaves
        // room for eight icons. Going through rgb() matters because QColor's equality also
        // compares the colour model, and the pixel read back is RGB.
        return QColor(QColor::fromHsv(int(at - all.begin()) * 50, 200, 200).rgb());
    }
    static QColor windowIconColor() { return QColor(QApplication::windowIcon().pixmap(8, 8).toImage().pixel(4, 4)); }
    QTemporaryDir dir;
};

TEST_F(LaunchIconTest, TheIconChosenInThePickerIsShownAgainAtTheNextLaunch) {
    const QString ini = dir.filePath("defaults.ini");
    const std::vector<AppIcon> icons(AppIconManager::all().begin(), AppIconManager::all().end());
    for (const AppIcon& icon : icons) {
        {
            // This scope ends the picker and its preferences before the next ones open the same
            // file.
            SettingsPreferences defaults(ini);
            AppIconPicker picker(icons, 48, defaults);
            picker.choose(icon.id);
            EXPECT_EQ(windowIconColor(), colorOf(icon.id)) << icon.id;
        }
        // The next launch: a fresh cache, a blank window icon and the defaults read back.
        AppIconManager::clearCache();
        // Without this the picker's icon would still be there and the checks below would pass with
        // nothing restored.
        QApplication::setWindowIcon(QIcon());
        SettingsPreferences relaunched(ini);
        Launcher::applyStoredIcon(relaunched, {});
        EXPECT_FALSE(QApplication::windowIcon().isNull()) << icon.id;
        EXPECT_EQ(windowIconColor(), colorOf(icon.id)) << icon.id;
    }
    // TOLVANE_ICON still wins over the stored choice.
    SettingsPreferences relaunched(ini);
    Launcher::applyStoredIcon(relaunched, {{"TOLVANE_ICON", "indigo"}});
    EXPECT_EQ(windowIconColor(), colorOf("indigo"));
}

TEST_F(LaunchIconTest, InkNeverLeavesTheWindowWithoutAnIcon) {
    // Another icon goes first, so ink has to replace it rather than merely leave the window as it
    // was.
    AppIconManager::apply("dusk");
    AppIconManager::apply("ink");
    EXPECT_EQ(windowIconColor(), colorOf("ink"));
    // Without the icon folder the window keeps the icon it has.
    qputenv("TOLVANE_APP_ICONS", dir.filePath("missing").toLocal8Bit());
    AppIconManager::clearCache();
    AppIconManager::apply("ink");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    const QIcon current = QApplication::windowIcon();
    // Equal cache keys show that the very icon passed in came back, not a lookalike.
    EXPECT_EQ(AppIconManager::windowIcon(std::nullopt, current, {{"TOLVANE_APP_ICONS", "/no/such"}}).cacheKey(),
              current.cacheKey());
}

}  // namespace
}  // namespace tolvane
