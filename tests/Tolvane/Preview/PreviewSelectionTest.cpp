/*
 * Checks the list of preview screens, the screen picked from environment switches, the window size
 * worked out for a kind of screen, and the path of the JSON file that goes with a picture. The
 * list tests read the shared table through screens(), screen() and screenList(), and hold the
 * printed list against the table. The switch and size suites are tables of cases that hand over
 * their own Environment map, so a case sets no process variable. A size case first turns its map
 * into a size class, then passes both to windowSize().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/Preview/PreviewSelection.h"

namespace tolvane::PreviewWindow {
namespace {

TEST(PreviewScreens, ListsEveryScreenOnceInItsOrder) {
    const auto& all = screens();
    // The count is pinned, so a new screen means a new number here. It is an ASSERT because the
    // reads of front(), [64] and back() below need a filled list.
    ASSERT_EQ(all.size(), 194u);
    std::set<std::string> names;
    for (const Screen& s : all) EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_EQ(all.front().name, "programmatic-tree");
    EXPECT_EQ(all.front().note, "Synthetic programmatic session tree");
    EXPECT_EQ(all[64].name, "main");
    EXPECT_EQ(all.back().name, "theme-" + AppThemes::all().back().id + "-terminal");
    EXPECT_EQ(all.back().note, AppThemes::all().back().name + " · Quorrel palette");
    EXPECT_EQ(screen("theme-tolvane-dark-main")->note, "Tolvane Dark · inbox");
    EXPECT_EQ(screen("history-search-results")->kind.label(), "sheet");
    EXPECT_EQ(screen("sign-in-waiting")->kind.label(), "page");
    EXPECT_EQ(screen("settings-general")->kind.label(), "settings");
    std::vector<std::string> withKeys;
    for (const Screen& s : all) {
        if (s.keys) withKeys.push_back(s.name);
    }
    // The vector is in table order, so this pins the order of the two screens as well as their
    // names.
    EXPECT_EQ(withKeys, (std::vector<std::string>{"chat-slash-hint", "main-selected"}));
    EXPECT_EQ(screen("chat-slash-hint")->settle, 4.0);
    EXPECT_EQ(screen("chat-slash-long")->settle, 2.0);
    EXPECT_EQ(screen("design-system")->settle, 1.5);
    EXPECT_EQ(screen("nope"), nullptr);
}

TEST(PreviewScreens, TheListShowsOnlyScreensThatCanBeShown) {
    // The newline in front lets a name be searched for as a whole first column: the first line
    // matches too, and "main" does not match inside "theme-tolvane-dark-main".
    const std::string list = "\n" + screenList();
    EXPECT_NE(list.find("main\twindow\tNeeds You: the inbox of decisions and dialogs beside the sidebar\n"),
              std::string::npos);
    EXPECT_NE(list.find("design-system\tpage\tevery token and component\n"), std::string::npos);
    for (const Screen& s : screens()) {
        EXPECT_EQ(list.find("\n" + s.name + "\t") != std::string::npos, s.available()) << s.name;
    }
}

TEST(PreviewScreens, EveryScreenOfTheTableCanBeShown) {
    for (const Screen& s : screens()) EXPECT_TRUE(s.available()) << s.name;
    const std::string list = screenList();
    EXPECT_EQ(static_cast<size_t>(std::count(list.begin(), list.end(), '\n')), screens().size());
}

struct RequestCase {
    Environment env;
    const char* screen;
};

class RequestedScreen : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestedScreen, PicksTheFirstSwitchThatIsOn) { EXPECT_EQ(requestedScreen(GetParam().env), GetParam().screen); }

// Some switches count by presence and some by value: TOLVANE_PERMSHEET "0" still opens
// permissions, while TOLVANE_MOVESHEET "0" leaves main. An empty TOLVANE_PREVIEW_SCREEN is passed
// over, so TOLVANE_TERM decides in that row.
INSTANTIATE_TEST_SUITE_P(
    Switches, RequestedScreen,
    ::testing::Values(
        RequestCase{{}, "main"}, RequestCase{{{"TOLVANE_PREVIEW_SCREEN", "states"}}, "states"},
        RequestCase{{{"TOLVANE_PREVIEW_SCREEN", ""}, {"TOLVANE_TERM", "1"}}, "terminal"},
        RequestCase{{{"TOLVANE_PREVIEW_SCREEN", "main"}, {"TOLVANE_PALETTE", "x"}}, "main"},
        RequestCase{{{"TOLVANE_PERMSHEET", "0"}}, "permissions"}, RequestCase{{{"TOLVANE_MOVESHEET", "0"}}, "main"},
        RequestCase{{{"TOLVANE_MOVESHEET", "1"}, {"TOLVANE_PALETTE", ""}}, "move-preflight"},
        RequestCase{{{"TOLVANE_SHORTCUTS", "1"}}, "shortcuts"}, RequestCase{{{"TOLVANE_PALETTE", ""}}, "palette-query"},
        RequestCase{{{"TOLVANE_NUMBERS", "1"}}, "main-numbers"}, RequestCase{{{"TOLVANE_NUMBERS", "true"}}, "main"},
        RequestCase{{{"TOLVANE_EVACUATE_OFFER", ""}}, "main-evacuate"},
        RequestCase{{{"TOLVANE_DRAG", "studio:x"}}, "main-drag"}));

struct SizeCase {
    Kind kind;
    Environment env;
    // Empty means that no fixed size is asked for. The backdrop below is compared for sheets
    // alone; in other rows its value has no effect.
    std::optional<QSizeF> size;
    bool backdrop;
};

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WindowSize, FollowsTheKindTheSizeClassAndTheOverrides) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(windowSize(c.kind, sizeClass(c.env), c.env), c.size);
    if (c.kind.is(Kind::Case::sheet)) {
        EXPECT_EQ(sheetBackdrop(sizeClass(c.env), c.env), c.backdrop);
    }
}

const Kind form = Kind::sheet(TSheetWidth::form);

// A side that is not given falls back to the kind's own: a form with height 700 becomes 480 by
// 700, with width 900 it becomes 900 by 600. A number must be the whole text, so "900x" leaves
// 1180 while "600.5" is taken. The backdrop follows other rules than the size: "wide" gives no
// size yet turns it on, and the sidebar width gives a size yet leaves it off.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowSize,
    ::testing::Values(
        SizeCase{Kind::window(), {}, QSizeF(1180, 760), false},
        SizeCase{Kind::window(), {{"TOLVANE_SIZE", "small"}}, QSizeF(820, 540), false},
        SizeCase{Kind::window(), {{"TOLVANE_SIZE", "Large"}}, QSizeF(1180, 760), false},
        SizeCase{Kind::settings(), {{"TOLVANE_SIZE", "large"}}, QSizeF(720, 800), false},
        SizeCase{Kind::settings(), {}, QSizeF(720, 560), false}, SizeCase{form, {}, std::nullopt, false},
        SizeCase{form, {{"TOLVANE_SIZE", "small"}}, QSizeF(820, 540), true},
        SizeCase{form, {{"TOLVANE_WIDTH", "900"}}, QSizeF(900, 600), true},
        SizeCase{form, {{"TOLVANE_HEIGHT", "700"}}, QSizeF(480, 700), true},
        SizeCase{form, {{"TOLVANE_SIDEBAR_WIDTH", "700"}}, QSizeF(700, 600), false},
        SizeCase{form, {{"TOLVANE_WIDTH", "wide"}}, std::nullopt, true},
        SizeCase{Kind::window(), {{"TOLVANE_WIDTH", "abc"}, {"TOLVANE_SIDEBAR_WIDTH", "640"}}, QSizeF(640, 760), false},
        SizeCase{Kind::window(),
                 {{"TOLVANE_WIDTH", "900x"}, {"TOLVANE_PREVIEW_HEIGHT", "600.5"}},
                 QSizeF(1180, 600.5),
                 false},
        SizeCase{Kind::page(), {{"TOLVANE_WIDTH", "600"}}, QSizeF(600, 1000), false},
        SizeCase{Kind::page(), {{"TOLVANE_HEIGHT", "700"}, {"TOLVANE_SIZE", "large"}}, QSizeF(820, 700), false},
        SizeCase{Kind::page(), {{"TOLVANE_SIZE", "large"}}, std::nullopt, false}));

TEST(TracePath, ReplacesTheLastExtension) {
    EXPECT_EQ(tracePath("/tmp/shot.png"), "/tmp/shot.json");
    EXPECT_EQ(tracePath("/tmp/shot"), "/tmp/shot.json");
    EXPECT_EQ(tracePath("/tmp/a.b.png"), "/tmp/a.b.json");
}

}  // namespace
}  // namespace tolvane::PreviewWindow
