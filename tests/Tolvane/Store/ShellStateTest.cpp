/*
 * Checks the window state behind the sidebar: row keys, the panel's selection, column visibility,
 * focus, and what activating a row shows. A key is parsed into a RowID, the panel holds the
 * selected key, and ShellState uses it to open a terminal or change the page in the store. In the
 * other direction, shownKey() derives a row key from what the store currently shows. The desktop,
 * the environment and the preferences are replaced by fakes that a test changes between calls;
 * focus flags follow the desktop only after refreshFocus(). Several tests count notifications,
 * since an assignment that changes nothing must stay silent.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <unordered_set>

#include "StoreTestSupport.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// Counts the change notifications of an observable object.
template <class Object, class Field>
struct Changes {
    std::vector<Field> fields;
    Changes(Object* object, void (Object::*signal)(Field)) {
        // The lambda keeps this, so a Changes object must stay at its address for as long as
        // notifications are to be counted.
        QObject::connect(object, signal, [this](Field field) { fields.push_back(field); });
    }
    int count() const { return static_cast<int>(fields.size()); }
};

TEST(RowID, KeysParseAndRoundTrip) {
    struct Case {
        std::string key;
        std::optional<RowID> row;
    };
    // unit, pane and history keys need three pieces, while decision, host and page keys take
    // exactly two. An empty last piece is allowed for a unit, and upper and lower case matter in
    // both kind and page names.
    const std::vector<Case> cases = {
        {"unit:mac:a", RowID::unit("mac", "a")},
        {"unit:mac:a:b", RowID::unit("mac", "a:b")},  // the last piece keeps further colons
        {"unit:mac:", RowID::unit("mac", "")},
        {"pane:mac:main:%3", RowID::pane("mac", "main:%3")},
        {"history:h:e1", RowID::history("h", "e1")},
        {"decision:d1", RowID::decision("d1")},
        {"host:mac", RowID::host("mac")},
        {"page:needs-you", RowID::page(SidebarPage::needsYou)},
        {"page:moves", RowID::page(SidebarPage::moves)},
        {"page:history", RowID::page(SidebarPage::history)},
        {"unit:mac", std::nullopt},
        {"history:h", std::nullopt},
        {"decision:a:b", std::nullopt},
        {"host:a:b", std::nullopt},
        {"page:moves:x", std::nullopt},
        {"page:Moves", std::nullopt},
        {"page:", std::nullopt},
        {"Unit:mac:a", std::nullopt},
        {"row:x", std::nullopt},
        {"decision", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto parsed = RowID::fromKey(c.key);
        EXPECT_EQ(parsed, c.row);
        // Only keys that parse can be turned back into text, and they must give exactly the same
        // text.
        if (parsed) {
            EXPECT_EQ(parsed->key(), c.key);
        }
    }
    // An id with a colon cannot come back from a two-piece key.
    EXPECT_EQ(RowID::decision("a:b").key(), "decision:a:b");
    EXPECT_FALSE(RowID::fromKey(RowID::decision("a:b").key()));
}

TEST(RowID, EqualityAndHashTellCasesApart) {
    // The same "h" and "x" are used across kinds; four entries show that the kind is part of
    // equality.
    std::unordered_set<RowID> rows{RowID::unit("h", "x"), RowID::pane("h", "x"), RowID::history("h", "x"),
                                   RowID::host("h")};
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_TRUE(rows.contains(RowID::unit("h", "x")));
    EXPECT_FALSE(rows.contains(RowID::unit("h", "y")));
    EXPECT_NE(RowID::decision("x"), RowID::host("x"));
    EXPECT_EQ(sidebarPage("needs-you"), SidebarPage::needsYou);
    // Pages are looked up by their key text, not by the enumerator's name.
    EXPECT_FALSE(sidebarPage("needsYou"));
}

TEST(PanelSelection, MoveClampsAndStartsFromAnEnd) {
    PanelSelection panel;
    panel.move(1);
    EXPECT_FALSE(panel.id());  // empty order: nothing

    panel.setOrder({"a", "b", "c"});
    // With nothing selected, a step forward lands on the first entry.
    panel.move(1);
    EXPECT_EQ(panel.id(), "a");
    // From index 0 a step of 5 would leave the list, so it stops at index 2, "c". The step of -9
    // further down stops at "a" in the same way.
    panel.move(5);
    EXPECT_EQ(panel.id(), "c");
    panel.move(-1);
    EXPECT_EQ(panel.id(), "b");
    panel.move(-9);
    EXPECT_EQ(panel.id(), "a");

    // An id that is not in the order counts as no selection, so a step back starts from the last
    // entry.
    panel.setId("gone");
    panel.move(-1);
    EXPECT_EQ(panel.id(), "c");
    panel.setId(std::nullopt);
    // A step of 0 without a selection also lands on the last entry.
    panel.move(0);
    EXPECT_EQ(panel.id(), "c");
}

TEST(PanelSelection, SelectLogsAndScrolls) {
    std::vector<std::string> lines;
    // The log sink and the debug flag are static and shared by all panels, so both are saved here
    // and put back later.
    const LogSink saved = PanelSelection::log();
    const bool savedDebug = PanelSelection::debug;
    PanelSelection::log() = [&](std::string_view line) { lines.emplace_back(line); };
    PanelSelection::debug = true;

    PanelSelection panel;
    Changes spy(&panel, &PanelSelection::changed);
    // No scroller is registered yet: the selection changes and is logged, but nothing scrolls.
    panel.select("host:a");
    std::vector<std::string> scrolled;
    panel.setScroller(QUuid::createUuid(), [&](const std::string& key) { scrolled.push_back(key); });
    panel.select("host:b");
    panel.select("host:b");  // same id: scrolls again, no id notification

    // Restored before the assertions, because a failing ASSERT returns early and would leave a
    // sink that refers to the local lines vector.
    PanelSelection::log() = saved;
    PanelSelection::debug = savedDebug;

    EXPECT_EQ(panel.id(), "host:b");
    EXPECT_EQ(scrolled, (std::vector<std::string>{"host:b", "host:b"}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Tolvane keys: select host:a (scroll unset)");
    EXPECT_EQ(lines[1], "Tolvane keys: select host:b (scroll set)");
    // Three selects give two notifications, since the last one repeats the id.
    EXPECT_EQ(std::count(spy.fields.begin(), spy.fields.end(), PanelSelection::Field::id), 2);
}

// A desktop the test arranges: which window is key, the preview window and the kind of
// each window's first responder.
struct FakeDesktop {
    QObject* key = nullptr;
    QObject* preview = nullptr;
    std::map<QObject*, ResponderKind> responders;
    bool keyDown = false;

    ShellPlatform platform() {
        // The functions below keep this, so the desktop must outlive any ShellState that uses
        // them.
        ShellPlatform p;
        p.keyWindow = [this] { return key; };
        p.previewWindow = [this] { return preview; };
        // Each window stands for its own first responder, which is why responders is keyed by
        // window.
        p.firstResponder = [](QObject* window) { return window; };
        p.kind = [this](const QObject* responder) {
            auto it = responders.find(const_cast<QObject*>(responder));
            // A window the test has not described counts as "other", which is neither text, table
            // nor terminal.
            return it == responders.end() ? ResponderKind::other : it->second;
        };
        p.currentEventIsKeyDown = [this] { return keyDown; };
        return p;
    }
};

struct ShellFixture : StoreFixture {
    FakeDesktop desktop;
    MemoryPreferences defaults;
    Environment shellEnv;
    // Declared last so that it is destroyed first, while the desktop, preferences and environment
    // it uses still exist.
    std::unique_ptr<ShellState> shell;

    explicit ShellFixture(bool fakeDesktop = true) {
        launch();
        make(fakeDesktop);
    }
    void make(bool fakeDesktop = true) {
        // Replaces the shell the way a new start would, so stored preferences are read again. The
        // environment is passed as a function, so later edits to shellEnv can still be seen by an
        // existing shell.
        shell = std::make_unique<ShellState>(
            defaults, [this] { return shellEnv; }, fakeDesktop ? desktop.platform() : ShellPlatform{});
    }
};

TEST(ShellState, ColumnsFollowTheStoredDefaultAndPersistOnEveryAssignment) {
    ShellFixture f;
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::all);

    f.defaults.set("sidebarHidden", true);
    f.make();
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::detailOnly);
    f.defaults.set("sidebarHidden", std::string("garbage"));  // unreadable: absent
    f.make();
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::all);

    Changes spy(f.shell.get(), &ShellState::changed);
    // Taken after the test's own writes, so the difference at the end belongs to setColumns()
    // alone.
    const size_t writes = f.defaults.writes().size();
    f.shell->setColumns(NavigationSplitViewVisibility::all);  // unchanged: still written
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(f.defaults.boolean("sidebarHidden"), false);
    f.shell->setColumns(NavigationSplitViewVisibility::detailOnly);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(f.defaults.boolean("sidebarHidden"), true);
    // Only detailOnly counts as hidden; doubleColumn is stored as false, just like all.
    f.shell->setColumns(NavigationSplitViewVisibility::doubleColumn);
    EXPECT_EQ(f.defaults.boolean("sidebarHidden"), false);
    // Three assignments, three writes, including the one that changed nothing.
    EXPECT_EQ(f.defaults.writes().size(), writes + 3);
}

TEST(ShellState, PreviewColumnsComeFromTheEnvironmentAndAreNeverStored) {
    ShellFixture f;
    // The stored value would hide the sidebar, but in preview mode it is ignored and only the
    // environment decides.
    f.defaults.set("sidebarHidden", true);
    f.shellEnv = {{"TOLVANE_PREVIEW", "1"}};
    f.make();
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::all);
    f.shellEnv["TOLVANE_SIDEBAR_HIDDEN"] = "1";
    f.make();
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::detailOnly);

    const size_t writes = f.defaults.writes().size();
    // The column change takes effect in memory, while the number of writes stays the same.
    f.shell->setColumns(NavigationSplitViewVisibility::all);
    EXPECT_EQ(f.shell->columns(), NavigationSplitViewVisibility::all);
    EXPECT_EQ(f.defaults.writes().size(), writes);
}

TEST(ShellState, FieldsNotifyOnlyOnChange) {
    ShellFixture f;
    Changes spy(f.shell.get(), &ShellState::changed);
    // These four values equal the starting ones, so no notification is expected.
    f.shell->setPage(SidebarPage::needsYou);
    f.shell->setFilterText("");
    f.shell->setLastTerminal(std::nullopt);
    f.shell->setCollapsedHosts({});
    EXPECT_EQ(spy.count(), 0);

    f.shell->setLastTerminal(TermTarget{"h", "t", "T", false});
    f.shell->setLastTerminal(TermTarget{"h", "t", "T", false});
    f.shell->setLastTerminal(TermTarget{"h", "t", "T", true});  // any of the four fields counts
    f.shell->setArmed(ArmedShortcut{ShortcutID::controlActivate, "unit:h:a", 5});
    f.shell->setArmed(ArmedShortcut{ShortcutID::controlActivate, "unit:h:a", 5});
    QObject window;
    f.shell->setMainWindow(&window);
    f.shell->setMainWindow(&window);
    // The four are the first target, the target with a changed flag, the armed shortcut and the
    // main window; each exact repeat adds nothing.
    EXPECT_EQ(spy.count(), 4);
}

TEST(ShellState, RefreshFocus) {
    QObject main, other, preview;
    struct Case {
        const char* name;
        QObject* key;
        QObject* mainWindow;
        bool inPreview;
        ResponderKind responder;
        bool mainIsKey, field, terminal;
    };
    // A main window that is not set lets any key window count as main. The preview window is asked
    // only when there is no key window and preview mode is on.
    const std::vector<Case> cases = {
        {"no main window yet: any key window", &other, nullptr, false, ResponderKind::text, true, true, false},
        {"the main window", &main, &main, false, ResponderKind::terminal, true, false, true},
        {"another window", &other, &main, false, ResponderKind::other, false, false, false},
        {"no key window", nullptr, nullptr, false, ResponderKind::none, false, false, false},
        {"preview window stands in", nullptr, &main, true, ResponderKind::text, true, true, false},
        {"a key window wins over the preview", &other, &main, true, ResponderKind::other, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellFixture f;
        f.desktop.key = c.key;
        f.desktop.preview = &preview;
        if (c.inPreview) f.shellEnv["TOLVANE_PREVIEW"] = "1";
        // The responder kind goes to the key window or, without one, to the preview window, even
        // in cases where the preview must be ignored.
        f.desktop.responders[c.key ? c.key : &preview] = c.responder;
        f.shell->setMainWindow(c.mainWindow);
        f.shell->refreshFocus();
        EXPECT_EQ(f.shell->mainWindowIsKey(), c.mainIsKey);
        EXPECT_EQ(f.shell->fieldFocused(), c.field);
        EXPECT_EQ(f.shell->terminalFocused(), c.terminal);
    }
}

TEST(ShellState, AMainWindowThatIsGoneCountsAsNone) {
    ShellFixture f;
    QObject other;
    {
        // The window is destroyed at the end of this block, and the shell must then report null
        // instead of a stale pointer. With no main window left, any key window counts again.
        QObject main;
        f.shell->setMainWindow(&main);
    }
    EXPECT_EQ(f.shell->mainWindow(), nullptr);
    f.desktop.key = &other;
    f.shell->refreshFocus();
    EXPECT_TRUE(f.shell->mainWindowIsKey());
}

TEST(ShellState, ListAndSidebarFocus) {
    ShellFixture f;
    QObject main, preview;
    f.desktop.key = &main;
    f.desktop.preview = &preview;
    f.desktop.responders[&main] = ResponderKind::table;
    // listFocused() depends on the flags this call stores, so it has to come first.
    f.shell->refreshFocus();
    EXPECT_TRUE(f.shell->listFocused(*f.store));
    EXPECT_TRUE(f.shell->sidebarFocused());

    // From here on each blocker is switched on alone and off again, which shows that any one of
    // them is enough to take the focus from the list.
    f.store->setSheet(AppSheet::addHost());
    EXPECT_FALSE(f.shell->listFocused(*f.store));
    f.store->setSheet(std::nullopt);
    f.store->setSettingsOpen(true);
    EXPECT_FALSE(f.shell->listFocused(*f.store));
    f.store->setSettingsOpen(false);
    f.store->setPaletteOpen(true);
    EXPECT_FALSE(f.shell->listFocused(*f.store));
    f.store->setPaletteOpen(false);
    f.shell->setFieldFocused(true);
    EXPECT_FALSE(f.shell->listFocused(*f.store));
    f.shell->setFieldFocused(false);
    f.shell->setMainWindowIsKey(false);
    EXPECT_FALSE(f.shell->listFocused(*f.store));

    // Without a key window only the preview's window is asked, and only in preview mode.
    f.desktop.key = nullptr;
    f.desktop.responders[&preview] = ResponderKind::table;
    EXPECT_FALSE(f.shell->sidebarFocused());
    f.shellEnv["TOLVANE_PREVIEW"] = "1";
    EXPECT_TRUE(f.shell->sidebarFocused());
    f.desktop.responders[&preview] = ResponderKind::text;
    EXPECT_FALSE(f.shell->sidebarFocused());
}

TEST(ShellState, ActivateTakesTheFocusChoiceFromTheCurrentEvent) {
    ShellFixture f(false);  // the real event tracking
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sending the event through the application is what lets the shell see it as the current one.
    // A key press moves the selection without giving the terminal the focus; the mouse press below
    // does give it.
    QCoreApplication::sendEvent(&target, &press);
    f.shell->activate("host:a", *f.store);
    EXPECT_FALSE(f.shell->terminalAutofocus());
    EXPECT_EQ(f.shell->panel().id(), "host:a");

    QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &click);
    f.shell->activate("host:a", *f.store);
    EXPECT_TRUE(f.shell->terminalAutofocus());

    QCoreApplication::sendEvent(&target, &press);
    f.shell->activate("host:b", *f.store, true);  // an explicit choice wins
    EXPECT_TRUE(f.shell->terminalAutofocus());
    f.shell->activate("host:c", *f.store, false);
    EXPECT_FALSE(f.shell->terminalAutofocus());

    // The explicit true is ignored too: the focus choice and the selection both stay as "host:c"
    // left them.
    f.shell->activate(std::nullopt, *f.store, true);  // no key: nothing at all
    EXPECT_FALSE(f.shell->terminalAutofocus());
    EXPECT_EQ(f.shell->panel().id(), "host:c");
}

TEST(ShellState, ShowUnitAndPaneRows) {
    ShellFixture f;
    // The frame lists one unit and one pane; the pane's "session" later supplies the terminal's
    // title.
    f.frame("mac", R"({"units":[{"name":"a"}],"other":[{"id":"main:%3","session":"build"}]})");

    f.shell->activate("unit:mac:a", *f.store, true);
    ASSERT_TRUE(f.store->terminal());
    EXPECT_EQ(f.store->terminal()->target, "a");
    EXPECT_EQ(f.shell->shownKey(*f.store), "unit:mac:a");

    // Already shown: the terminal is not opened again.
    Changes spy(f.store.get(), &TolvaneStore::changed);
    // Compares with what the store already shows, so a repeated show() must not cause any store
    // change.
    f.shell->show(*f.store);
    EXPECT_EQ(spy.count(), 0);

    f.shell->activate("pane:mac:main:%3", *f.store, true);
    ASSERT_TRUE(f.store->terminal());
    EXPECT_EQ(f.store->terminal()->target, "main:%3");
    EXPECT_EQ(f.store->terminal()->title, "build");
    EXPECT_EQ(f.shell->shownKey(*f.store), "pane:mac:main:%3");

    // Shown already, but switched back to chat: showing it again makes it a terminal.
    f.store->setTerminalMode("mac|main:%3", false);
    const auto before = f.store->terminal();
    f.shell->show(*f.store);
    EXPECT_EQ(f.store->terminalModes().at("mac|main:%3"), true);
    // Only the mode was switched; the open terminal is the same as before.
    EXPECT_EQ(f.store->terminal(), before);

    // A pane the frame does not list opens without a title of its own.
    f.shell->activate("pane:mac:%9", *f.store, true);
    EXPECT_EQ(f.store->terminal()->title, "%9");
}

TEST(ShellState, ShowDecisionPageAndQuietRows) {
    ShellFixture f;
    f.frame("mac", R"({"units":[{"name":"a"}]})");
    f.shell->setPage(SidebarPage::moves);
    // With no terminal open, the current page is what counts as shown.
    EXPECT_EQ(f.shell->shownKey(*f.store), "page:moves");

    f.store->openTerminal("mac", "a");
    // A history row, a host row and a key that does not parse: none of them may close the terminal
    // or change the page.
    for (const char* key : {"history:mac:e1", "host:mac", "bogus"}) {
        f.shell->activate(key, *f.store, true);
        EXPECT_TRUE(f.store->terminal()) << key;
        EXPECT_EQ(f.shell->page(), SidebarPage::moves) << key;
    }

    // A decision has no page of its own, so its row leads to the needs-you page and closes the
    // terminal.
    f.shell->activate("decision:d1", *f.store, true);
    EXPECT_EQ(f.shell->page(), SidebarPage::needsYou);
    EXPECT_FALSE(f.store->terminal());

    // Opened again so that the page row has a terminal to close.
    f.store->openTerminal("mac", "a");
    f.shell->activate("page:history", *f.store, true);
    EXPECT_EQ(f.shell->page(), SidebarPage::history);
    EXPECT_FALSE(f.store->terminal());
    EXPECT_EQ(f.shell->selection(), RowID::page(SidebarPage::history));

    // The selection and the panel's id are one value seen two ways: setting the row writes its
    // key, and clearing it clears both.
    f.shell->setSelection(RowID::unit("mac", "a"));
    EXPECT_EQ(f.shell->panel().id(), "unit:mac:a");
    f.shell->setSelection(std::nullopt);
    EXPECT_FALSE(f.shell->panel().id());
    EXPECT_FALSE(f.shell->selection());
}

TEST(ShellState, ShownKeyOfAnArchivedConversationIsTheHistoryPage) {
    ShellFixture f;
    f.frame("mac", R"({"units":[{"name":"live"}]})");
    // "old" is not among the units of the frame, so it cannot be shown as a unit row.
    f.store->openTerminal("mac", "old");
    f.store->setHistoryHit(HistoryHit{"mac", "old", "s", "e", "", std::nullopt, std::nullopt});
    EXPECT_EQ(f.shell->shownKey(*f.store), "page:history");
    // The hit now names another host, so it no longer belongs to this terminal. The key falls back
    // to a pane, because no unit of that name is listed.
    f.store->setHistoryHit(HistoryHit{"other", "old", "s", "e", "", std::nullopt, std::nullopt});
    EXPECT_EQ(f.shell->shownKey(*f.store), "pane:mac:old");
}

}  // namespace
}  // namespace tolvane
