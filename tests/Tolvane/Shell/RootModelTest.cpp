/*
 * Checks the choices RootModel and toolbarModel make from the store and shell state, then drives a
 * real ShellToolbar with mouse and keys. Host data goes in as JSON frames through f.frame and the
 * rest through store setters. The widget tests find controls by object name, act on them, and read
 * back the store, the runner's commands, the focus or the widget under a point. Where a change has
 * to reach the widgets, f.settle() stands between it and the check. The guided tour, the zoom and
 * ShellState::shared() outlive a single test, so the tests that use them set them again at the
 * end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "Tolvane/Chat/ChatPane.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/Chat/ComposerDock.h"
#include "Tolvane/Chat/UnitWorkspace.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Chrome/TPopover.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TSegmented.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/DesignSystem/TType.h"
#include "Tolvane/DesignSystem/ZoomState.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/RootModel.h"
#include "Tolvane/Shell/ShellToolbar.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane {
namespace {

struct ShellFixture : testing::StoreFixture {
    // Declared before shell, which is constructed from it: members are built in this order and
    // destroyed in reverse.
    MemoryPreferences shellDefaults;
    // The environment callback hands back a default Environment, so nothing here passes on the
    // variables of the process running the tests.
    ShellState shell{shellDefaults, [] { return Environment{}; }};
};

// A value in the first argument gives setup even when the second is true. Without one, settings
// need both the second argument and a large enough third: 5 passes and 2 falls back to working.
// The cases do not fix where between the two the boundary lies.
TEST(RootModel, ContentChoice) {
    EXPECT_EQ(RootModel::content(2, true, 5), RootContent::setup);
    EXPECT_EQ(RootModel::content(std::nullopt, true, 5), RootContent::settings);
    EXPECT_EQ(RootModel::content(std::nullopt, false, 5), RootContent::working);
    EXPECT_EQ(RootModel::content(std::nullopt, true, 2), RootContent::working);
}

// Each step adds a stronger source without removing the weaker one. The page is still History when
// the terminal is set, and the terminal is still set when the draft arrives, so the changing title
// proves precedence and not just presence.
TEST(RootModel, TitleDraftBeatsTerminalBeatsPage) {
    ShellFixture f;
    f.shell.setPage(SidebarPage::moves);
    EXPECT_EQ(RootModel::title(*f.store, f.shell).toStdString(), "Moves");
    f.shell.setPage(SidebarPage::history);
    EXPECT_EQ(RootModel::title(*f.store, f.shell).toStdString(), "History");
    // The title shows the third field, "api on h", not the bare "api" in the second.
    f.store->setTerminal(TermTarget{"h", "api", "api on h", false});
    EXPECT_EQ(RootModel::title(*f.store, f.shell).toStdString(), "api on h");
    auto draft = std::make_shared<SessionLaunch>();
    draft->state.kind = "orchestrator";
    f.store->setPendingSession(draft);
    EXPECT_EQ(RootModel::title(*f.store, f.shell).toStdString(), "New orchestrator");
}

// The toast carries both an undo and a retry, yet one action comes out: undo wins, with its own
// label and a key. Retry gets its turn below, on a toast without undo.
TEST(RootModel, ToastToneAndTheOneAction) {
    int undone = 0, retried = 0;
    Toast t;
    t.message = "Stopped api";
    t.error = true;
    t.undo = [&] { ++undone; };
    t.undoLabel = "Restore";
    t.retry = [&] { ++retried; };
    t.retryLabel = "Retry";
    // The toast's own undo and the callback passed here both add to the same counter. A count of 1
    // after the action therefore shows that exactly one of them ran, without telling which.
    auto content = RootModel::toast(
        t, false, [&] { ++undone; }, [] {});
    EXPECT_EQ(content.tone, Tone::bad);
    ASSERT_EQ(content.actions.size(), 1u);
    EXPECT_EQ(content.actions[0].label.toStdString(), "Restore");
    EXPECT_EQ(content.actions[0].key->toStdString(), "⌘Z");
    content.actions[0].action();
    EXPECT_EQ(undone, 1);

    Toast plain;
    plain.message = "Armed";
    // The tone of a toast that is no error depends on the second argument: true gives warn, false
    // gives ok. The failed toast above was bad with false.
    EXPECT_EQ(RootModel::toast(plain, true, {}, {}).tone, Tone::warn);
    EXPECT_EQ(RootModel::toast(plain, false, {}, {}).tone, Tone::ok);
    EXPECT_TRUE(RootModel::toast(plain, false, {}, {}).actions.empty());
    // No retryLabel is set on this toast, so the action falls back to "Confirm". Unlike undo it
    // carries no key.
    plain.retry = [&] { ++retried; };
    auto retry = RootModel::toast(plain, false, {}, {});
    ASSERT_EQ(retry.actions.size(), 1u);
    EXPECT_EQ(retry.actions[0].label.toStdString(), "Confirm");
    EXPECT_FALSE(retry.actions[0].key);
}

// Selections starting with "unit:" or "pane:" give way to the current page, so "pane:h:%3" on
// needsYou becomes "page:needs-you". Decision, host and history selections stay as they are, and
// an empty selection stays empty instead of turning into the page.
TEST(RootModel, ClearingTheTerminalMovesOnlyUnitAndPaneSelections) {
    const struct {
        std::optional<std::string> selected;
        SidebarPage page;
        std::optional<std::string> after;
    } cases[] = {
        {"unit:h:api", SidebarPage::moves, "page:moves"},      {"pane:h:%3", SidebarPage::needsYou, "page:needs-you"},
        {"decision:d1", SidebarPage::needsYou, "decision:d1"}, {"host:h", SidebarPage::history, "host:h"},
        {"history:h:x", SidebarPage::history, "history:h:x"},  {std::nullopt, SidebarPage::moves, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RootModel::selectionAfterTerminalCleared(c.selected, c.page), c.after);
}

// Nothing but the settings flag is set between the two checks, so opening the settings is enough
// to empty an answer that was there a moment before.
TEST(RootModel, NoMainWindowSheetWhileSettingsAreOpen) {
    testing::StoreFixture f;
    f.store->setSheet(AppSheet::addHost());
    EXPECT_TRUE(RootModel::mainSheet(*f.store));
    f.store->setSettingsOpen(true);
    EXPECT_FALSE(RootModel::mainSheet(*f.store));
}

// Shared by most of the toolbar tests, which rely on its counts: two units, of which api is
// working, and three decisions, of which d1 and d2 have a recommendation and d3 has none. Accept
// all therefore counts 2, and losing one recommendation makes it disappear.
constexpr const char* twoUnits =
    R"({"units":[{"name":"api","activity":"working"},{"name":"web"}],)"
    R"("decisions":[{"id":"d1","recommendation":"yes"},{"id":"d2","recommendation":"no"},{"id":"d3"}]})";

TEST(ToolbarModel, SelectedTargets) {
    ShellFixture f;
    f.frame("h", twoUnits);
    // A pane can be named by its bare id or with the host in front. Neither form is a unit, so
    // neither gets the switch between Chat and Terminal.
    f.store->setTerminal(TermTarget{"h", "%3", "pane", false});
    EXPECT_FALSE(toolbarModel(*f.store, f.shell).unitSwitch);
    f.store->setTerminal(TermTarget{"h", "h:%3", "pane", false});
    EXPECT_FALSE(toolbarModel(*f.store, f.shell).unitSwitch);

    const TermTarget api{"h", "api", "api", false};
    f.store->setTerminal(api);
    // With no mode set for this target the model reports Chat, and Stop is not offered there even
    // though api is working.
    auto m = toolbarModel(*f.store, f.shell);
    EXPECT_TRUE(m.unitSwitch);
    EXPECT_FALSE(m.terminalMode);
    EXPECT_TRUE(m.unit);
    EXPECT_FALSE(m.stop);
    EXPECT_TRUE(m.explorer);
    // The mode is stored under the target's id, not for the toolbar as a whole. Turning it on is
    // what brings Stop.
    f.store->setTerminalMode(api.id(), true);
    m = toolbarModel(*f.store, f.shell);
    EXPECT_TRUE(m.terminalMode);
    EXPECT_TRUE(m.stop);

    // No unit in the frame is called "gone". The switch stays, since it goes by the target, but
    // the model has no unit to act on.
    f.store->setTerminal(TermTarget{"h", "gone", "gone", false});
    m = toolbarModel(*f.store, f.shell);
    EXPECT_TRUE(m.unitSwitch);
    EXPECT_FALSE(m.unit);
    EXPECT_FALSE(m.stop);
}

TEST(ToolbarModel, AcceptAllOnlyOnNeedsYouWithTwoRecommendations) {
    ShellFixture f;
    f.frame("h", twoUnits);
    // No page has been set yet, so this also relies on the shell starting on Needs You.
    EXPECT_EQ(toolbarModel(*f.store, f.shell).acceptAll, 2);
    f.shell.setPage(SidebarPage::moves);
    EXPECT_FALSE(toolbarModel(*f.store, f.shell).acceptAll);
    f.shell.setPage(SidebarPage::needsYou);
    // One recommendation left gives no value at all, not a count of 1.
    f.frame("h", R"({"decisions":[{"id":"d1","recommendation":"yes"}]})");
    EXPECT_FALSE(toolbarModel(*f.store, f.shell).acceptAll);
    // It counts what it would send: not a decision whose answer is on its way.
    f.frame("h", R"({"decisions":[{"id":"d1","recommendation":"a"},{"id":"d2","recommendation":"b"},)"
                 R"({"id":"d3","recommendation":"c"}]})");
    // The runner holds this command back until it is released, which keeps the answer to d1 on its
    // way while the count is read. The string must match the command the store sends.
    f.runner->held.insert("answer d1 --accept --operator");
    // The first decision is d1, so of the three recommendations two are left to send.
    auto sent = f.store->answer(f.store->decisions().front().second, "h", std::nullopt, true);
    EXPECT_EQ(toolbarModel(*f.store, f.shell).acceptAll, 2);
    f.runner->release("answer d1 --accept --operator", testing::ok());
    // The release above has to come first, or this would wait for a reply that is still held.
    // Afterwards the count is 3 again, as no new frame has taken d1 out of the list.
    QCoro::waitFor(sent);
    EXPECT_EQ(toolbarModel(*f.store, f.shell).acceptAll, 3);
}

// What makes a launch busy, and which of the two controls it turns off.
struct BusyCase {
    const char* name;
    // Runs once the bar exists and has been seen idle, so the case itself is what makes the launch
    // busy.
    std::function<void(testing::StoreFixture&, const std::shared_ptr<SessionLaunch>& draft)> make;
    bool draftSwitchOff;  // only the draft's own launch turns off its switch
};

TEST(ToolbarModel, ABusyLaunchDisablesNewButNotSearch) {
    const BusyCase cases[] = {
        {"queued", [](auto& f, const auto&) { f.store->setLaunchQueued(true); }, false},
        {"draft", [](auto&, const auto& draft) { draft->busy = true; }, true},
        {"other session",
         [](auto& f, const auto&) {
             auto other = std::make_shared<SessionLaunch>();
             other->busy = true;
             f.store->setSession("h|other", other);
         },
         false},
    };
    for (const auto& c : cases) {
        // Busy flags and sessions stay in the store, so each case starts from a new fixture. The
        // bar is declared after it and goes first, while the store and shell it was built on are
        // still there.
        ShellFixture f;
        auto draft = std::make_shared<SessionLaunch>();
        draft->state.kind = "agent";
        f.store->setPendingSession(draft);
        ShellToolbar bar(*f.store, f.shell);
        // An open draft alone is not a busy launch. Without this check a New control that was off
        // from the start would pass as well.
        EXPECT_TRUE(bar.model().newEnabled) << c.name;
        EXPECT_FALSE(bar.model().draftBusy) << c.name;
        c.make(f, draft);
        // Rebuilt by hand instead of through f.settle(), and the controls are looked up afterwards
        // so that they are the ones of the new model.
        bar.rebuild();
        EXPECT_FALSE(bar.model().newEnabled) << c.name;
        EXPECT_EQ(bar.model().draftBusy, c.draftSwitchOff) << c.name;
        auto* chooser = bar.findChild<QWidget*>(QStringLiteral("newChooser"));
        auto* search = bar.findChild<QWidget*>(QStringLiteral("searchButton"));
        auto* draftSwitch = bar.findChild<QWidget*>(QStringLiteral("draftSwitch"));
        ASSERT_TRUE(chooser && search && draftSwitch) << c.name;
        EXPECT_FALSE(chooser->isEnabled()) << c.name;
        EXPECT_TRUE(search->isEnabled()) << c.name;
        EXPECT_EQ(draftSwitch->isEnabled(), !c.draftSwitchOff) << c.name;
    }
}

// Both pending sessions are drafts to the store. What tells them apart is the target: once a
// launch has one, its draft switch goes.
TEST(ToolbarModel, DraftSwitchOnlyWithoutATarget) {
    ShellFixture f;
    auto draft = std::make_shared<SessionLaunch>();
    draft->state.kind = "agent";
    f.store->setPendingSession(draft);
    EXPECT_TRUE(toolbarModel(*f.store, f.shell).draftSwitch);
    auto started = std::make_shared<SessionLaunch>();
    started->target = TermTarget{"h", "a", "a", false};
    f.store->setPendingSession(started);
    EXPECT_FALSE(toolbarModel(*f.store, f.shell).draftSwitch);
}

TEST(ShellToolbarView, UnitMenuAndStopActOnTheMatchedUnit) {
    ShellFixture f;
    f.launch();
    f.frame("h", twoUnits);
    const TermTarget api{"h", "api", "api", false};
    f.store->setTerminal(api);
    // Stop is offered in Terminal mode, so without this there would be no stopButton to click.
    f.store->setTerminalMode(api.id(), true);
    ShellToolbar bar(*f.store, f.shell);
    bar.resize(900, 40);
    bar.show();
    auto* menu = bar.findChild<ChatUnitMenu*>(QStringLiteral("unitMenu"));
    ASSERT_TRUE(menu);
    // The tour's rectangle is in the coordinates of the widget passed in. Mapping the menu's own
    // origin to the bar gives the same corner, which is why the bar is sized and shown first.
    EXPECT_EQ(GuidedTour::shared().rect(TourTarget::details, &bar), QRect(menu->mapTo(&bar, QPoint()), menu->size()));
    // The tour's first stops point at the New control and the search button.
    for (const auto& [target, name] :
         {std::pair{TourTarget::new_, "newChooser"}, {TourTarget::palette, "searchButton"}}) {
        auto* view = bar.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(view) << name;
        EXPECT_EQ(GuidedTour::shared().rect(target, &bar), QRect(view->mapTo(&bar, QPoint()), view->size())) << name;
    }
    auto* stop = bar.findChild<TButton*>(QStringLiteral("stopButton"));
    ASSERT_TRUE(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    f.settle();
    ASSERT_FALSE(f.runner->commands().empty());
    // The command names the unit of the selected target, not the other unit in the frame.
    EXPECT_EQ(f.runner->commands().back(), "stop api");
    ASSERT_TRUE(f.store->toast());
    EXPECT_EQ(f.store->toast()->message, "Stopped api");
    EXPECT_EQ(f.store->toast()->undoLabel, "Restart");
    // The tour is shared by the whole process and has just answered with controls of this bar, so
    // it is reset before the bar is destroyed.
    GuidedTour::shared().reset();
}

// The unit's frames go to its open menu, which stays open: a stopped unit loses its move entries.
TEST(ShellToolbarView, TheOpenUnitMenuStaysOpenThroughTheFrames) {
    ShellFixture f;
    f.launch();
    // A second host gives api somewhere to go, even with no units of its own. It accounts for the
    // single move entry expected below.
    f.frame("b", R"({"units":[]})");
    f.frame("h", twoUnits);
    f.store->setTerminal(TermTarget{"h", "api", "api", false});
    ShellToolbar bar(*f.store, f.shell);
    bar.resize(900, 40);
    bar.show();
    // A QPointer turns null when its widget is deleted, so a toolbar that replaced the menu shows
    // up as a failed check instead of a read through a dangling pointer.
    QPointer<ChatUnitMenu> menu = bar.findChild<ChatUnitMenu*>(QStringLiteral("unitMenu"));
    ASSERT_TRUE(menu);
    menu->setActionsOpen(true);
    // Looks the popover and its list up on every call, so it reads the rows as they are now. A
    // missing popover or list also counts as 0, which is why actionsOpen() is checked before the
    // last count.
    const auto moves = [&] {
        auto* popover = menu->button()->findChild<TPopover*>();
        auto* list = popover ? qobject_cast<TMenu*>(popover->content()) : nullptr;
        int n = 0;
        for (auto* row : list ? list->rows() : std::vector<TMenuRow*>{})
            n += row->item().title.startsWith(QStringLiteral("Move to "));
        return n;
    };
    EXPECT_EQ(moves(), 1);
    f.frame("h", R"({"units":[{"name":"api","activity":"stopped"},{"name":"web"}]})");
    f.settle();
    ASSERT_TRUE(menu) << "the toolbar kept its unit menu";
    EXPECT_TRUE(menu->actionsOpen());
    EXPECT_EQ(moves(), 0);
    menu->setActionsOpen(false);
}

// The pointer rests on a control while the bar changes under it: by a click, a launch or the
// frames. What stands under it afterwards is the control it was on, never one that came.
struct PointerCase {
    const char* name;
    // Sets the store up before the bar is built; change then runs with the bar on screen.
    std::function<void(ShellFixture&)> before;
    const char* on;  // the control under the pointer
    // In a switch 148 wide, 0.75 is x 111, on the Terminal half, and 0.25 is x 37, on the Chat
    // half.
    double across;   // where on it, as a share of its width
    std::function<void(ShellFixture&, QWidget& bar, QPoint at)> change;
    const char* after;  // the control under the pointer afterwards
};

// Sends the click to whatever lies topmost at the point, as a real pointer would, so a scrim over
// a button receives it. The point is in the bar's coordinates and is mapped to the target's. The
// bare bar counts as no target. The assertion leaves this helper only, and the calling test goes
// on.
void clickAt(QWidget& bar, QPoint at) {
    QWidget* target = bar.childAt(at);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&bar, at));
}

// An open sheet or palette lays its scrim over the toolbar too: a click there reaches no
// control; beside the palette's card it closes the palette.
TEST(ShellToolbarView, ASheetOrThePaletteCoversTheToolbar) {
    struct Case {
        const char* name;
        std::function<void(TolvaneStore&)> open;
    };
    const Case cases[] = {
        {"sheet", [](TolvaneStore& s) { s.setSheet(AppSheet::permissions("h")); }},
        {"palette", [](TolvaneStore& s) { s.setPaletteOpen(true); }},
    };
    for (const auto& c : cases) {
        ShellFixture f;
        ShellToolbar bar(*f.store, f.shell);
        bar.resize(900, 40);
        bar.show();
        auto* search = bar.findChild<QWidget*>(QStringLiteral("searchButton"));
        ASSERT_TRUE(search) << c.name;
        // Taken while the button is uncovered and then used for both clicks, so the scrim is the
        // only difference between them.
        const QPoint at = search->mapTo(&bar, search->rect().center());
        c.open(*f.store);
        f.settle();
        EXPECT_NE(bar.childAt(at), search) << c.name;
        clickAt(bar, at);
        f.settle();
        // Holds for two reasons: in the sheet case the click never reached the search button, in
        // the palette case it closed what was open.
        EXPECT_FALSE(f.store->paletteOpen()) << c.name << ": nothing opened, the palette closed";
        // Clears both, whichever of them the case opened, so the last click starts from an
        // uncovered bar.
        f.store->setSheet(std::nullopt);
        f.store->setPaletteOpen(false);
        f.settle();
        clickAt(bar, at);
        f.settle();
        EXPECT_TRUE(f.store->paletteOpen()) << c.name << ": the search button works again";
    }
}

TEST(ShellToolbarView, NoControlMovesUnderThePointer) {
    const TermTarget api{"h", "api", "api", false};
    const auto unit = [api](ShellFixture& f) {
        f.frame("h", twoUnits);
        f.store->setTerminal(api);
    };
    const auto draft = [](ShellFixture& f) {
        f.frame("h", twoUnits);
        auto session = std::make_shared<SessionLaunch>();
        session->state.kind = "agent";
        f.store->setPendingSession(session);
    };
    const auto click = [](ShellFixture& f, QWidget& bar, QPoint at) {
        clickAt(bar, at);
        f.settle();
    };
    const PointerCase cases[] = {
        {"Terminal brings Stop", unit, "unitSwitch", 0.75, click, "unitSwitch"},
        {"Chat takes Stop away",
         [&](ShellFixture& f) {
             unit(f);
             f.store->setTerminalMode(api.id(), true);
         },
         "unitSwitch", 0.25, click, "unitSwitch"},
        {"the draft's launch gives way to the unit", draft, "draftSwitch", 0.75,
         [api](auto& f, auto&, QPoint) {
             // The draft becomes a launch with a target and that target becomes the terminal, so
             // the draft switch goes and the unit switch has to stand under the same point.
             // Terminal mode brings Stop in at the same time, which must not push it aside.
             auto started = std::make_shared<SessionLaunch>();
             started->target = api;
             f.store->setPendingSession(started);
             f.store->setTerminal(api);
             f.store->setTerminalMode(api.id(), true);
         },
         "unitSwitch"},
        {"Accept all goes", draft, "draftSwitch", 0.25,
         [](ShellFixture& f, QWidget& bar, QPoint) {
             // The draft setup uses twoUnits, whose two recommendations put Accept all in the bar.
             // The check makes sure there is something to lose before the next frame leaves one
             // recommendation.
             EXPECT_TRUE(bar.findChild<QWidget*>(QStringLiteral("acceptAll")));
             f.frame("h", R"({"decisions":[{"id":"d1","recommendation":"yes"}]})");
         },
         "draftSwitch"},
    };
    for (const auto& c : cases) {
        ShellFixture f;
        f.launch();
        c.before(f);
        ShellToolbar bar(*f.store, f.shell);
        bar.resize(1000, 40);
        bar.show();
        f.settle();
        auto* on = bar.findChild<QWidget*>(QString::fromLatin1(c.on));
        ASSERT_TRUE(on) << c.name;
        // Fixed before the change and never recomputed: the pointer stays put while the bar
        // changes under it.
        const QPoint at = on->mapTo(&bar, QPoint(int(on->width() * c.across), on->height() / 2));
        c.change(f, bar, at);
        f.settle();
        auto* after = bar.findChild<QWidget*>(QString::fromLatin1(c.after));
        ASSERT_TRUE(after) << c.name;
        QWidget* under = bar.childAt(at);
        // childAt returns the innermost widget, which may be a part of the control, so descendants
        // count as the control too.
        EXPECT_TRUE(under && (under == after || after->isAncestorOf(under)))
            << c.name << ": " << (under ? under->metaObject()->className() : "nothing");
        // The second click of a double-click lands on the same control.
        clickAt(bar, at);
        f.settle();
        // Stop comes and goes beside the switch in these cases. A stop command among those sent
        // would mean that a click had landed on it.
        for (const auto& command : f.runner->commands()) EXPECT_FALSE(command.starts_with("stop")) << c.name;
    }
}

// Switching between Chat and Terminal from the toolbar leaves the keyboard where the focus
// rules put it: a click hands it to the pane now shown (the composer of the conversation), a
// key press keeps it on the switch. It never falls to another field of the window, such as
// the sidebar's filter that stands first in the window's focus chain.
TEST(ShellToolbarView, SwitchingLeavesTheFocusWhereTheRulesPutIt) {
    const TermTarget api{"h", "api", "api", false};
    ShellFixture f;
    f.launch();
    f.store->setChat(std::make_shared<ChatSession>(f.preferences, false));
    f.frame("h", twoUnits);
    f.store->setTerminal(api);
    f.store->setTerminalMode(api.id(), true);
    // The composer and the terminal read the shared shell state, as in the application.
    ShellState& shell = ShellState::shared();
    shell.setTerminalAutofocus(true);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* filter = new QLineEdit(&window);
    column->addWidget(filter);
    // Takes the shared shell state, not f.shell, so that the bar and the panes go by the same
    // autofocus setting.
    auto* bar = new ShellToolbar(*f.store, shell, &window);
    column->addWidget(bar);
    WorkspacePanes panes;
    panes.terminal = [](const TermTarget&) {
        auto* terminal = new QWidget;
        terminal->setObjectName(QStringLiteral("terminal"));
        terminal->setFocusPolicy(Qt::StrongFocus);
        return terminal;
    };
    auto* workspace = new UnitWorkspace(api, *f.store, panes, &window);
    column->addWidget(workspace, 1);
    window.resize(1000, 600);
    window.show();
    // Qt reports a focus widget for the active window, so without this the focus checks would have
    // nothing to compare.
    QApplication::setActiveWindow(&window);
    f.settle();
    auto* terminal = window.findChild<QWidget*>(QStringLiteral("terminal"));
    ASSERT_TRUE(terminal);
    // Starts the keyboard in the pane that is about to be hidden, the case where the focus has to
    // go somewhere else.
    terminal->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), terminal);

    auto* unitSwitch = bar->findChild<TSegmented*>(QStringLiteral("unitSwitch"));
    ASSERT_TRUE(unitSwitch);
    // A quarter of the width is the middle of the left segment, Chat.
    QTest::mouseClick(unitSwitch, Qt::LeftButton, {}, QPoint(unitSwitch->width() / 4, unitSwitch->height() / 2));
    f.settle();
    ASSERT_FALSE(f.store->terminalModes().at(api.id()));
    ASSERT_TRUE(workspace->chatPane());
    EXPECT_EQ(QApplication::focusWidget(), workspace->chatPane()->dock()->prompt());

    // Looked up again instead of reused, so the test does not depend on the bar keeping the same
    // widget through the mode change. The check after the key press does the same.
    unitSwitch = bar->findChild<TSegmented*>(QStringLiteral("unitSwitch"));
    unitSwitch->setFocus(Qt::TabFocusReason);
    // Right moves from Chat to Terminal. Autofocus is on, yet the key press must leave the
    // keyboard on the switch, where a click would hand it over.
    QTest::keyClick(unitSwitch, Qt::Key_Right);
    f.settle();
    ASSERT_TRUE(f.store->terminalModes().at(api.id()));
    EXPECT_EQ(QApplication::focusWidget(), bar->findChild<TSegmented*>(QStringLiteral("unitSwitch")));
    EXPECT_FALSE(filter->hasFocus());
    // This state outlives the test, so autofocus is left on for the tests that follow.
    shell.setTerminalAutofocus(true);
}

TEST(ShellToolbarView, SessionKindMenuIsAToolbarIconMenu) {
    ShellFixture f;
    f.launch();
    ShellToolbar bar(*f.store, f.shell);
    bar.resize(900, 40);
    bar.show();
    auto* kinds = bar.findChild<TIconMenu*>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(kinds->toolTip(), "New session kind");
    EXPECT_EQ(kinds->accessibleName(), "New session kind");
    EXPECT_EQ(kinds->size(), QSize(28, 28));
    // It takes the keyboard: Space opens the menu under it.
    EXPECT_TRUE(kinds->focusPolicy() & Qt::TabFocus);
    kinds->setFocus();
    QTest::keyClick(kinds, Qt::Key_Space);
    ASSERT_TRUE(kinds->menu());
    QStringList labels;
    for (QAction* action : kinds->menu()->actions()) labels << action->text();
    // The shortcut is part of the action's text, after two spaces. The order matters as well,
    // since the next step picks Agent by its index.
    EXPECT_EQ(labels, (QStringList{"Orchestrator  Ctrl+N", "Agent  Ctrl+Alt+N", "Lane  Super+Ctrl+N"}));
    kinds->menu()->actions()[1]->trigger();
    ASSERT_TRUE(f.store->pendingSession());
    EXPECT_EQ(f.store->pendingSession()->state.kind, "agent");
    // Triggering an action from code does not close its menu as a click would, so it is closed
    // here before the bar goes.
    kinds->menu()->close();
}

TEST(ShellToolbarView, SwitchWidthsFollowTheZoom) {
    ShellFixture f;
    f.frame("h", twoUnits);
    auto draft = std::make_shared<SessionLaunch>();
    draft->state.kind = "agent";
    f.store->setPendingSession(draft);
    // The draft has no target, so it keeps its switch next to the one for the terminal. Both can
    // then be measured in one bar.
    f.store->setTerminal(TermTarget{"h", "api", "api", false});
    auto& zoom = ZoomState::shared();
    const int before = zoom.level();
    ShellToolbar bar(*f.store, f.shell);
    // Every label reads whole in its segment, whatever the font: at small zooms the switch
    // grows past its zoomed width rather than cut "Terminal".
    const auto labelsFit = [](TSegmented* control) {
        // The font is fetched on each call, so the labels are measured as they are at the zoom
        // level being checked.
        const QFontMetricsF fm(textStyle(TType::captionMedium).font);
        for (int i = 0; i < 2; ++i) {
            const QString label = i == 0 ? QStringLiteral("Chat") : QStringLiteral("Terminal");
            // The label has to fit in the segment less 20: a segment 80 wide takes a label of up
            // to 60.
            if (control->segmentRect(i).width() - 20 < fm.horizontalAdvance(label)) return false;
        }
        return true;
    };
    // The widths are 148 and 172 at level 0, changed by a tenth per level and cut to whole
    // numbers: level 4 gives 207.2 and 240.8, so 207 and 240, and level -2 gives 118 and 137. One
    // bar goes through the levels in this order, so it has to shrink as well as grow.
    const struct {
        int level;
        int unitWidth, draftWidth;
        bool exact;  // the zoomed width already holds the labels
    } cases[] = {{4, 207, 240, true}, {-2, 118, 137, false}, {-1, 133, 154, false}, {0, 148, 172, true}};
    for (const auto& c : cases) {
        zoom.set(c.level);
        f.settle();
        auto* unitSwitch = bar.findChild<TSegmented*>(QStringLiteral("unitSwitch"));
        auto* draftSwitch = bar.findChild<TSegmented*>(QStringLiteral("draftSwitch"));
        ASSERT_TRUE(unitSwitch && draftSwitch) << c.level;
        // A lower bound for all levels. Where the labels need more room than the zoomed width, the
        // switch may be wider, so the exact width is checked just for levels 0 and 4.
        EXPECT_GE(unitSwitch->width(), c.unitWidth) << c.level;
        EXPECT_GE(draftSwitch->width(), c.draftWidth) << c.level;
        if (c.exact) {
            EXPECT_EQ(unitSwitch->width(), c.unitWidth) << c.level;
            EXPECT_EQ(draftSwitch->width(), c.draftWidth) << c.level;
        }
        EXPECT_TRUE(labelsFit(unitSwitch)) << c.level;
        EXPECT_TRUE(labelsFit(draftSwitch)) << c.level;
    }
    // The zoom is shared with other tests, so the level found at the start is put back.
    zoom.set(before);
}

}  // namespace
}  // namespace tolvane
