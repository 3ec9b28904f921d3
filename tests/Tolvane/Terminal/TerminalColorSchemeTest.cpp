// The app's terminal takes the look the app draws in: following the system, a desktop that
// turns dark makes the terminal dark (its theme side and its answer to programs), and a theme
// the user applies wins over the desktop.
#include <gtest/gtest.h>

#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Terminal/TolvaneQuorrelView.h"
#include "support/quorrel/HostFedReplies.h"

namespace tolvane {
namespace {

using quorrel::view::TerminalColorScheme;

struct AppSchemeView : ::testing::Test {
    MemoryPreferences defaults;
    std::unique_ptr<ThemeState> themes;
    FixedSystemAppearance system{false, false};
    quorrel::view::test_support::HostFedReplies host;
    std::unique_ptr<TolvaneQuorrelView> view;

    void SetUp() override {
        defaults.set("theme", std::string("sync"));
        defaults.set("appearance", std::string("system"));
        themes = std::make_unique<ThemeState>(defaults, Environment{});
        themes->apply();
        quorrel::view::TerminalSurfaceOptions o;
        o.inMemorySession = host.session;
        view = std::make_unique<TolvaneQuorrelView>(o);
        view->followAppearance(*themes, system);
        view->resize(400, 200);
        view->show();
        ASSERT_NE(view->surface(), nullptr);
    }
    TerminalColorScheme scheme() const { return view->controller()->effectiveColorScheme(); }
    QByteArray askScheme() { return host.ask(*view, "\x1b[?996n", 'n'); }
};

TEST_F(AppSchemeView, FollowsTheDesktopUntilAThemeIsApplied) {
    EXPECT_EQ(scheme(), TerminalColorScheme::light);
    EXPECT_EQ(askScheme(), QByteArray("\x1b[?997;2n"));

    system.set(true, false);
    EXPECT_EQ(scheme(), TerminalColorScheme::dark);
    EXPECT_EQ(askScheme(), QByteArray("\x1b[?997;1n"));

    themes->choose(ThemeState::defaultLightID);
    EXPECT_EQ(scheme(), TerminalColorScheme::light) << "the applied light theme wins over the dark desktop";
    EXPECT_EQ(askScheme(), QByteArray("\x1b[?997;2n"));

    system.set(true, true);  // high contrast keeps the side
    EXPECT_EQ(scheme(), TerminalColorScheme::light);
}

}  // namespace
}  // namespace tolvane
