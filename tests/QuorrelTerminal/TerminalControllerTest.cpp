// The controller's configuration: managed files, effective configuration, fallbacks, wake-ups.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalCallbacks.h"
#include "QuorrelTerminal/TerminalController.h"
#include "QuorrelTerminal/TerminalDebugLog.h"
#include "QuorrelTerminal/TerminalSurfaceOptions.h"

namespace quorrel::view {
namespace {

// Reads the whole file. One that cannot be opened gives an empty text, so a search in it fails
// instead of throwing.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(TerminalController, RunsFromAPrivateManagedFileThatFollowsTheScheme) {
    // Declared outside the inner scope because the path is needed after the controller is
    // destroyed, when its file should be gone.
    std::optional<std::filesystem::path> lightFile;
    {
        TerminalController c;
        ASSERT_NE(c.app(), nullptr) << c.lastIssue().toStdString();
        ASSERT_TRUE(c.managedConfigPath());
        lightFile = c.managedConfigPath();
        const auto dir = lightFile->parent_path();
        // The mask drops the set-id and sticky bits, so the comparison is about the ordinary
        // permissions alone: everything for the owner, nothing for group or others.
        EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_TRUE(lightFile->filename().string().starts_with("quorrel-config-"));
        EXPECT_NE(fileText(*lightFile).find("background = F7F7F7\n"), std::string::npos);

        bool told = false;
        // The callback has run by the time the call returns, which is why the flag can be checked
        // on the next line and a local can be captured by reference.
        EXPECT_TRUE(c.setColorScheme(TerminalColorScheme::dark, [&] { told = true; }));
        EXPECT_TRUE(told);
        EXPECT_FALSE(std::filesystem::exists(*lightFile)) << "the old file outlived the switch";
        ASSERT_TRUE(c.managedConfigPath());
        EXPECT_NE(fileText(*c.managedConfigPath()).find("background = 212121\n"), std::string::npos);

        told = false;
        // Choosing the scheme already in use returns false and does not run the callback; false
        // here means nothing changed. Setting the theme already in use returns false too.
        EXPECT_FALSE(c.setColorScheme(TerminalColorScheme::dark, [&] { told = true; }));
        EXPECT_FALSE(told);
        EXPECT_FALSE(c.setTheme(TerminalTheme::defaults()));
        // Taken again because the light file is already deleted; the check after the scope has to
        // look at the file that is live when the controller goes.
        lightFile = c.managedConfigPath();
    }
    EXPECT_FALSE(std::filesystem::exists(*lightFile)) << "the controller left its file behind";
}

// The state is noted before the unknown key is tried and compared afterwards: settings, managed
// file and rendered text must all be the ones from before, and only the issue text tells of the
// attempt.
TEST(TerminalController, ARejectedChangeKeepsEverything) {
    TerminalController c;
    const auto file = c.managedConfigPath();
    const auto rendered = c.renderedConfig();
    EXPECT_FALSE(c.setTerminalConfiguration(TerminalConfiguration().custom("no-such-key", "1")));
    EXPECT_TRUE(c.lastIssue().startsWith("quorrel config diagnostics: ")) << c.lastIssue().toStdString();
    EXPECT_TRUE(c.terminalConfiguration().commands().empty());
    EXPECT_EQ(c.managedConfigPath(), file);
    EXPECT_EQ(c.renderedConfig(), rendered);
    EXPECT_TRUE(std::filesystem::exists(*file));

    EXPECT_TRUE(c.setTerminalConfiguration(TerminalConfiguration().fontSize(18)));
    // An accepted change clears the issue left by the rejected one.
    EXPECT_TRUE(c.lastIssue().isEmpty());
    // Finding the font size directly before the background shows that settings are rendered ahead
    // of the theme.
    EXPECT_NE(c.renderedConfig().find("font-size = 18\nbackground"), std::string::npos);
}

TEST(TerminalController, AMissingFileFallsBackToTheDefaultsAndSaysWhy) {
    // Theme and settings are passed empty, yet the rendered text must equal the default one, so
    // the fallback replaces them along with the source.
    TerminalController c(TerminalController::ConfigSource::file("/nonexistent/quorrel.conf"), TerminalTheme{}, {});
    EXPECT_NE(c.app(), nullptr);
    EXPECT_TRUE(c.lastIssue().startsWith("failed to load quorrel config template: ")) << c.lastIssue().toStdString();
    EXPECT_EQ(c.currentConfigSource(), TerminalController::ConfigSource::none());
    EXPECT_EQ(c.renderedConfig(), TerminalController::defaultRenderedConfig());
}

// With nothing to add to the base there is no managed file, and the given path is itself the
// current source.
TEST(TerminalController, EmptySettingsAndThemeRunTheBaseItself) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("base.conf").toStdString();
    std::ofstream(path) << "font-size = 11\n";
    TerminalController c(TerminalController::ConfigSource::file(path), TerminalTheme{}, {});
    EXPECT_EQ(c.currentConfigSource(), TerminalController::ConfigSource::file(path));
    EXPECT_FALSE(c.managedConfigPath());
    // The scheme change is accepted although the source stays the same, since an empty theme has
    // no colours to switch.
    EXPECT_TRUE(c.setColorScheme(TerminalColorScheme::dark));
    EXPECT_EQ(c.currentConfigSource(), TerminalController::ConfigSource::file(path));
    // A scheme switch deletes the previous managed file; the base belongs to the user and has to
    // survive it.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(TerminalController, WakeupsTickOnlyWhenAnObserverWantsIt) {
    TerminalController c;
    std::vector<std::string> lines;
    // The sink is shared by the whole process and captures a local by reference, so the last two
    // lines switch logging off and clear it before that local is gone.
    TerminalDebugLog::setSink([&](const std::string& l) { lines.push_back(l); });
    TerminalDebugLog::enable(TerminalDebugCategory::lifecycle);
    int reacted = 0;
    // Of the two functions, the first says whether the observer wants a tick and the second is its
    // reaction to one.
    c.addWakeupObserver(&reacted, {[] { return false; }, [&] { ++reacted; }});
    c.handleWakeup();
    EXPECT_EQ(reacted, 0);
    // With no observer wanting the tick, the wake-up is logged as suspended and nobody reacts.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("][lifecycle] wakeup suspended")) << lines[0];
    int second = 0;
    c.addWakeupObserver(&second, {[] { return true; }, [&] { ++second; }});
    c.handleWakeup();
    // The first observer still answers false, but it reacts as well: one yes is enough for all of
    // them.
    EXPECT_EQ(reacted, 1) << "every observer reacts once one wants the tick";
    EXPECT_EQ(second, 1);
    TerminalDebugLog::disable();
    TerminalDebugLog::setSink({});
}

// Wake-ups from the core's threads merge into one queued turn; one that comes during the turn
// (the core coming back for what it left) queues the next, which runs on a later pass of the
// event loop; without wake-ups no turn runs.
TEST(TerminalController, WakeupsMergeIntoOneTurnAndATurnMayAskForTheNext) {
    TerminalController c;
    // The test calls the function through the table with its userdata, the same way the core
    // reaches the controller.
    const quorrel_runtime_callbacks_s table = TerminalCallbacks::table(&c);
    int turns = 0;
    bool askAgain = true;
    c.addWakeupObserver(&turns, {[] { return true; },
                                 [&] {
                                     ++turns;
                                     // exchange hands back true once and false from then on, so
                                     // only the first turn asks for another. An unconditional
                                     // request would queue a new turn after every turn.
                                     if (std::exchange(askAgain, false)) table.wakeup(table.userdata);
                                 }});
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) table.wakeup(table.userdata);
    });
    // Joining before any events are processed guarantees that all 100 wake-ups are in before the
    // first turn runs; otherwise late ones could queue a turn of their own and the counts would
    // vary.
    poster.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(turns, 1);
    // The request made during the first turn was left for this pass. The pass after it finds
    // nothing queued, so the count stays at 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(turns, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(turns, 2);
}

TEST(TerminalSurfaceOptions, OnlyWhatNeedsANewSurfaceBreaksEquivalence) {
    const auto session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    // Each case works on a copy of this, and the copies share the same session pointer, so the
    // session differs only where a case replaces it.
    const TerminalSurfaceOptions base{.inMemorySession = session};
    struct Case {
        const char* name;
        std::function<void(TerminalSurfaceOptions&)> change;
        bool equivalent;
    };
    // An unset wait differs from both false and true, so it is a state of its own. Sessions are
    // told apart by identity: a second one built the same way still breaks equivalence. Only the
    // throttle can change on a running surface.
    const Case cases[] = {
        {"throttle", [](auto& o) { o.resizeThrottleMilliseconds = 200; }, true},
        {"wait unset to false", [](auto& o) { o.waitAfterCommand = false; }, false},
        {"wait unset to true", [](auto& o) { o.waitAfterCommand = true; }, false},
        {"another empty session",
         [](auto& o) { o.inMemorySession = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr); }, false},
        {"font size", [](auto& o) { o.fontSize = 13; }, false},
        {"context", [](auto& o) { o.context = TerminalSurfaceContext::split; }, false},
    };
    for (const Case& c : cases) {
        TerminalSurfaceOptions changed = base;
        c.change(changed);
        EXPECT_EQ(base.isEquivalent(changed), c.equivalent) << c.name;
    }
}

}  // namespace
}  // namespace quorrel::view
