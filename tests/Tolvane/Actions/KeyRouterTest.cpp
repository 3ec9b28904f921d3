#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>
#include <utility>

#include "Tolvane/Actions/ActionsTestSupport.h"
#include "Tolvane/Actions/HoldToQuit.h"
#include "Tolvane/Actions/KeyRouter.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TChoiceRow.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Inbox/DialogCard.h"
#include "Tolvane/Keyboard/DialogKeys.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Sidebar/SidebarDisclosure.h"
#include "Tolvane/Sidebar/SidebarList.h"
#include "Tolvane/Sidebar/SidebarView.h"

namespace tolvane {
namespace {

using O = KeyRouter::Outcome;
constexpr unsigned kCmd = KeyFlags::command, kShift = KeyFlags::shift, kOpt = KeyFlags::option;

KeyEvent key(unsigned flags, const char* chars, int code = 0) {
    return KeyEvent{code, flags, QString::fromUtf8(chars)};
}

struct RouterFixture : testing::ActionsFixture {
    MemoryPreferences holdDefaults;
    std::vector<std::pair<double, std::function<void()>>> scheduled;
    int terminated = 0;
    double uptime = 100;
    bool commandDown = true;
    HoldToQuit hold{
        HoldToQuitPlatform{.uptime = [this] { return uptime; },
                           .after = [this](double s, std::function<void()> f) { scheduled.emplace_back(s, f); },
                           .commandDown = [this] { return commandDown; },
                           .terminate = [this] { ++terminated; },
                           .reduceMotion = {},
                           .defaults = &holdDefaults,
                           .showPanel = false}};
    KeyRouter router{*store, shell, hold};
    std::optional<int> tour;
    std::vector<std::string> tourCalls;
    bool disclosed = false;

    RouterFixture() {
        router.hooks().tourStep = [this] { return tour; };
        router.hooks().tourGo = [this](int step, TolvaneStore&) { tourCalls.push_back("go " + std::to_string(step)); };
        router.hooks().tourFinish = [this](TolvaneStore&) {
            tourCalls.push_back("finish");
            tour.reset();
        };
        router.hooks().disclose = [this](bool, TolvaneStore&) { return disclosed; };
    }
    O route(const KeyEvent& e) { return router.route(e); }
};

TEST(KeyRouter, CommandsThatWorkEverywhereAndThePalette) {
    RouterFixture f;
    f.frame("h", R"({"units":[{"name":"a"},{"name":"b"}]})");
    // ⌘K opens the palette even from a text field.
    f.responder = ResponderKind::text;
    EXPECT_EQ(f.route(key(kCmd, "k")), O::consume);
    EXPECT_TRUE(f.store->paletteOpen());
    // With the palette open: arrows move, ⌘↑ jumps, letters go to the field, ⎋ closes.
    EXPECT_EQ(f.route(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.store->paletteIndex(), 1);
    EXPECT_EQ(f.route(key(kCmd, "", KeyCode::up)), O::consume);
    EXPECT_EQ(f.store->paletteIndex(), 0);
    EXPECT_EQ(f.route(key(kCmd, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.store->paletteIndex(), int(Palette::results(*f.store).size()) - 1);
    EXPECT_EQ(f.route(key(0, "x")), O::pass);
    EXPECT_EQ(f.route(key(KeyFlags::capsLock, "", KeyCode::down)), O::pass);
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_FALSE(f.store->paletteOpen());
    f.responder = ResponderKind::none;
    // ⌘. closes it too.
    f.store->setPaletteOpen(true);
    EXPECT_EQ(f.route(key(kCmd, ".")), O::consume);
    EXPECT_FALSE(f.store->paletteOpen());
}

TEST(KeyRouter, TourKeys) {
    RouterFixture f;
    f.tour = 0;
    EXPECT_EQ(f.route(key(0, "\r", KeyCode::returnKey)), O::consume);
    EXPECT_EQ(f.route(key(0, "", KeyCode::left)), O::consume);
    EXPECT_EQ(f.route(key(0, "x")), O::pass);
    EXPECT_EQ(f.route(key(kShift, "", KeyCode::right)), O::pass);  // routed normally: nothing claims it
    EXPECT_EQ(f.route(key(kCmd, ".")), O::consume);
    EXPECT_EQ(f.tourCalls, (std::vector<std::string>{"go 1", "go 0", "finish"}));
}

// The tour's invitation answers Escape with "Later", after a toast and never in a field with
// text, the terminal or a sheet.
TEST(KeyRouter, EscapeAnswersTheTourInvitation) {
    RouterFixture f;
    bool invited = true;
    f.router.hooks().tourInvitationLater = [&] { return std::exchange(invited, false); };
    f.store->setSheet(AppSheet::shortcuts());
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::pass);
    f.store->setSheet(std::nullopt);
    f.responder = ResponderKind::text;
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::pass);
    f.responder = ResponderKind::none;
    f.store->setToast(Toast{.message = "Saved"}, 6);
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_FALSE(f.store->toast());
    EXPECT_TRUE(invited);
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_FALSE(invited);
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::pass);  // nothing left for Escape
}

TEST(KeyRouter, SheetsTerminalAndLists) {
    RouterFixture f;
    f.frame("h", R"({"units":[{"name":"a"},{"name":"b"}]})");
    // A sheet: ⌘, is not performed and list keys pass.
    f.store->setSheet(AppSheet::shortcuts());
    EXPECT_EQ(f.route(key(kCmd, ",")), O::pass);
    EXPECT_EQ(f.route(key(0, "", KeyCode::down)), O::pass);
    f.store->setSheet(std::nullopt);

    // The terminal keeps ⌘C, ⌘V, ⌘. and list commands; app actions run.
    f.store->openTerminal("h", "a");
    f.store->setTerminalMode("h|a", true);
    f.responder = ResponderKind::terminal;
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::pass);  // the program's (vim leaves insert mode)
    EXPECT_EQ(f.route(key(kShift, "", KeyCode::left)), O::pass);
    EXPECT_EQ(f.route(key(kCmd, "c")), O::pass);
    EXPECT_EQ(f.route(key(kCmd, "v")), O::pass);
    EXPECT_EQ(f.route(key(kCmd, ".")), O::pass);
    EXPECT_EQ(f.route(key(kCmd | kShift, "d")), O::pass);  // doctor is a list command
    EXPECT_EQ(f.route(key(kCmd, "f")), O::deliver);        // find goes to the terminal itself
    EXPECT_EQ(f.route(key(kCmd, "n")), O::consume);
    EXPECT_TRUE(f.store->pendingSession());
    f.responder = ResponderKind::none;
    f.store->closeTerminal();

    // Lists: arrows step the selection, ⎋ clears it, then passes.
    EXPECT_EQ(f.route(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.shell.panel().id(), std::nullopt);  // no order published: nothing to select
    f.shell.panel().setOrder({"unit:h:a", "unit:h:b"});
    EXPECT_EQ(f.route(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.shell.panel().id(), "unit:h:a");
    EXPECT_EQ(f.route(key(kCmd, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.shell.panel().id(), "unit:h:b");
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_FALSE(f.shell.panel().id());
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::pass);
    // ⌘1 activates the first unit.
    EXPECT_EQ(f.route(key(kCmd, "1")), O::consume);
    EXPECT_EQ(f.store->terminal()->target, "a");
}

TEST(KeyRouter, EscapeDisarmsAndDisclosureAndDialogKeys) {
    RouterFixture f;
    f.shell.setArmed(ArmedShortcut{ShortcutID::acceptAll, "k", 0});
    Toast toast;
    toast.message = "armed";
    f.store->setToast(toast);
    EXPECT_EQ(f.route(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_FALSE(f.shell.armed());
    EXPECT_FALSE(f.store->toast());

    EXPECT_EQ(f.route(key(0, "", KeyCode::right)), O::pass);
    f.disclosed = true;
    EXPECT_EQ(f.route(key(0, "", KeyCode::right)), O::consume);
    EXPECT_EQ(f.route(key(kOpt, "", KeyCode::right)), O::pass);

    QWidget window;
    auto* card = new QWidget(&window);
    auto* keys = new DialogKeys(card);
    window.show();
    QWidget other;
    std::vector<int> handled;
    keys->setHandler([&](const KeyEvent& e) {
        handled.push_back(e.keyCode);
        return e.keyCode == KeyCode::returnKey;
    });
    EXPECT_FALSE(DialogKeys::route(key(0, "\r", KeyCode::returnKey), &window));  // not active
    keys->setActive(true);
    EXPECT_FALSE(DialogKeys::route(key(0, "\r", KeyCode::returnKey), &other));
    EXPECT_EQ(f.router.route(key(0, "\r", KeyCode::returnKey), &window), O::consume);
    EXPECT_FALSE(DialogKeys::route(key(0, "x", 1), &window));
    EXPECT_EQ(handled, (std::vector<int>{KeyCode::returnKey, 1}));
    keys->setHandler({});
    EXPECT_FALSE(DialogKeys::route(key(0, "\r", KeyCode::returnKey), &window));
}

// The cards of the Needs-you pane, one of them current, in a window that has the keys.
struct CardKeysFixture : RouterFixture {
    QWidget window;
    std::vector<std::string> focusPosts;

    CardKeysFixture() {
        window.setLayout(new QVBoxLayout);
        QObject::connect(&ShellNotifications::shared(), &ShellNotifications::tolvaneFocusList, &window,
                         [this] { focusPosts.push_back("list"); });
    }
    template <typename Card>
    Card* add(Card* card) {
        window.layout()->addWidget(card);
        return card;
    }
    O press(const KeyEvent& e) { return router.route(e, &window); }
};

TEST(KeyRouter, OnlyTheCurrentCardTakesTheDialogKeys) {
    CardKeysFixture f;
    const auto d = [](const char* id) {
        return *parseJSON<Decision>(std::string(R"({"id":")") + id +
                                    R"(","options":["Yes","No","Later"],"recommendation":"yes"})");
    };
    auto* other = f.add(new DecisionCard(*f.store, f.shell, "h", d("d1"), false));
    auto* current = f.add(new DecisionCard(*f.store, f.shell, "h", d("d2"), true));
    f.window.show();

    EXPECT_EQ(f.press(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.press(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(f.press(key(0, "", KeyCode::up)), O::consume);
    EXPECT_EQ(current->selectedChoice(), 1);
    EXPECT_EQ(other->selectedChoice(), 0);
    EXPECT_EQ(f.press(key(0, "", KeyCode::escape)), O::consume);
    EXPECT_EQ(f.focusPosts, (std::vector<std::string>{"list"}));
    EXPECT_EQ(f.press(key(0, "2")), O::consume);
    EXPECT_EQ(f.commands(), (std::vector<std::string>{"answer d2 --text Later --operator"}));

    // The current card moves: the keys follow it.
    current->setCurrentCard(false);
    other->setCurrentCard(true);
    const int was = current->selectedChoice();
    EXPECT_EQ(f.press(key(0, "", KeyCode::down)), O::consume);
    EXPECT_EQ(other->selectedChoice(), 1);
    EXPECT_EQ(current->selectedChoice(), was);

    // Nothing reaches a card that is not on screen, or while a text field has the keys.
    f.window.hide();
    EXPECT_FALSE(DialogKeys::route(key(0, "", KeyCode::down), &f.window));
    f.window.show();
    f.responder = ResponderKind::text;
    EXPECT_EQ(f.press(key(0, "", KeyCode::down)), O::pass);
    EXPECT_EQ(other->selectedChoice(), 1);
}

TEST(KeyRouter, ADialogCardTakesKeysWhenCurrentOrInAConversation) {
    struct Case {
        bool current;
        bool conversation;
        bool takes;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    Blocked blocked;
    blocked.kind = "permission";
    blocked.fingerprint = "fp";
    blocked.options = std::vector<std::string>{"Yes", "No", "Always"};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.current << c.conversation);
        CardKeysFixture f;
        f.frame("h", R"({"units":[{"name":"a"}]})");
        auto* card = f.add(new DialogCard(*f.store, f.shell, "h", "a", blocked,
                                          {.current = c.current, .conversation = c.conversation}));
        f.window.show();
        EXPECT_EQ(DialogKeys::route(key(0, "", KeyCode::down), &f.window), c.takes);
        EXPECT_EQ(card->selected(), c.takes ? 1 : 0);
        EXPECT_EQ(DialogKeys::route(key(0, "3"), &f.window), c.takes);
        const auto sent = f.commands();
        const auto chosen = std::ranges::count_if(
            sent, [](const std::string& line) { return line.starts_with("dialog a --choose 3"); });
        EXPECT_EQ(chosen, c.takes ? 1 : 0) << testing::joined(sent);
    }
}

// The sidebar in a real window with the router installed, the shell state reading the
// application's own focus.
struct SidebarWindow : testing::StoreFixture {
    MemoryPreferences shellDefaults;
    MemoryPreferences holdDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};
    HoldToQuit hold{HoldToQuitPlatform{.uptime = [] { return 0.0; },
                                       .after = [](double, std::function<void()>) {},
                                       .commandDown = [] { return false; },
                                       .terminate = [] {},
                                       .reduceMotion = {},
                                       .defaults = &holdDefaults,
                                       .showPanel = false}};
    KeyRouter router{*store, shell, hold};
    QWidget window;
    SidebarView* view;

    SidebarWindow() {
        launch();
        view = new SidebarView(*store, shell, &window);
        window.resize(280, 700);
        view->resize(280, 700);
        router.install();
    }
    ~SidebarWindow() { router.stop(); }
    void show() {
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }
    SidebarList* list() const { return view->list(); }
    SidebarDisclosure* chevron(const std::string& id) const { return list()->disclosureAt(list()->indexOfID(id)); }
};

// A current permission card beside the sidebar, a text field, an explorer-like list and a table
// with a control in a cell, all in one window with the router installed: each rule of the
// router that names a focus is tried with the real keyboard focus there.
struct FocusWindow : SidebarWindow {
    DialogCard* card;
    QLineEdit* field;
    QListWidget* files;
    QTableWidget* table;
    TButton* cellButton;

    FocusWindow() {
        frame("h", R"({"units":[{"name":"a"}]})");
        Blocked blocked;
        blocked.kind = "permission";
        blocked.fingerprint = "fp";
        blocked.options = std::vector<std::string>{"Yes", "No", "Always"};
        card = new DialogCard(*store, shell, "h", "a", blocked, {.current = true}, &window);
        card->setGeometry(300, 0, 400, 260);
        field = new QLineEdit(&window);
        field->setGeometry(300, 280, 200, 24);
        files = new QListWidget(&window);
        files->addItem(QStringLiteral("notes.txt"));
        files->setGeometry(300, 320, 200, 100);
        table = new QTableWidget(2, 2, &window);
        table->setGeometry(300, 440, 300, 120);
        cellButton = new TButton(QStringLiteral("Options"), {}, [] {});
        table->setCellWidget(0, 1, cellButton);
        table->setCurrentCell(0, 0);
        window.resize(720, 700);
        show();
    }
    // Puts the keyboard focus on `target`; false when the platform gives it none.
    bool focus(QWidget* target) {
        target->setFocus(Qt::TabFocusReason);
        settle();
        return QApplication::focusWidget() == target;
    }
    // As the platform delivers a key: through the window, to whatever has the focus at each
    // step, so a key that moves the focus (an arrow onto an answer row) is handled once.
    void press(Qt::Key key) {
        QTest::keyClick(window.windowHandle(), key);
        settle();
    }
    long answers() {
        return std::ranges::count_if(runner->commands(),
                                     [](const std::string& line) { return line.starts_with("dialog a --choose"); });
    }
};

// A list is known as the list whatever Qt class it derives from and whichever of its parts has
// the focus (a row's disclosure button, a control in a table's cell): its arrows walk its rows
// and Return opens the row, never the permission card the user is not looking at, and a digit
// answers nothing there.
TEST(KeyRouter, KeysGoWhereTheFocusIs) {
    struct Case {
        const char* name;
        QWidget* (*target)(FocusWindow&);
        bool list;       // the shell state knows a list has the keys
        bool field;      // the shell state knows a text field has the keys
        bool cardTakes;  // the current card's dialog keys apply
    };
    const Case cases[] = {
        {"sidebar list", [](FocusWindow& w) -> QWidget* { return w.list(); }, true, false, false},
        {"sidebar chevron", [](FocusWindow& w) -> QWidget* { return w.chevron("host:h"); }, true, false, false},
        {"text field", [](FocusWindow& w) -> QWidget* { return w.field; }, false, true, false},
        {"explorer list", [](FocusWindow& w) -> QWidget* { return w.files; }, true, false, false},
        {"table", [](FocusWindow& w) -> QWidget* { return w.table; }, true, false, false},
        {"control in a table's cell", [](FocusWindow& w) -> QWidget* { return w.cellButton; }, true, false, false},
        {"the card itself", [](FocusWindow& w) -> QWidget* { return w.card; }, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool digit : {false, true}) {
            FocusWindow f;
            QWidget* target = c.target(f);
            ASSERT_TRUE(target);
            if (!f.focus(target)) GTEST_SKIP() << "the platform gave the focus elsewhere";
            f.shell.refreshFocus();
            EXPECT_EQ(f.shell.sidebarFocused(), c.list);
            EXPECT_EQ(f.shell.fieldFocused(), c.field);
            EXPECT_FALSE(f.shell.terminalFocused());
            f.shell.panel().select("page:needs-you");
            if (digit) {
                f.press(Qt::Key_2);
                EXPECT_EQ(f.answers(), c.cardTakes ? 1 : 0) << "digit";
                continue;
            }
            const int before = f.card->selected();
            const int row = f.table->currentRow();
            f.press(Qt::Key_Down);
            EXPECT_EQ(f.card->selected(), before + (c.cardTakes ? 1 : 0)) << before;
            if (target == f.list() || target->parentWidget() == f.list()) {
                EXPECT_EQ(f.shell.panel().id(), "page:moves") << "the list's next row, no jump";
            } else {
                EXPECT_EQ(f.shell.panel().id(), "page:needs-you") << "the sidebar stays";
            }
            if (target == f.table || target == f.cellButton) {
                EXPECT_EQ(f.table->currentRow(), row + 1);
            }
            f.press(Qt::Key_Return);
            EXPECT_EQ(f.answers(), c.cardTakes ? 1 : 0);
        }
    }
}

// Space, with Return as its alternate, presses the focused control, before the selected
// unit's list keys (Space for details) and the current card's Return.
TEST(KeyRouter, SpaceAndReturnPressTheFocusedControl) {
    FocusWindow f;
    f.shell.panel().select("unit:h:a");
    ASSERT_EQ(f.card->rows().size(), 3u);
    if (!f.focus(f.card->rows()[1])) GTEST_SKIP() << "the platform gave the row no focus";
    f.press(Qt::Key_Space);
    EXPECT_EQ(f.answers(), 1);
    EXPECT_FALSE(f.shell.detailsRequest());
    const auto sent = f.runner->commands();
    const auto choose =
        std::ranges::find_if(sent, [](const std::string& line) { return line.starts_with("dialog a --choose"); });
    ASSERT_NE(choose, sent.end());
    EXPECT_TRUE(choose->starts_with("dialog a --choose 2 ")) << *choose;

    // Return on the card's output button opens the output; it answers nothing.
    f.settle();
    TButton* output = nullptr;
    for (TButton* b : f.card->findChildren<TButton*>()) {
        if (b->label() == QStringLiteral("Show terminal output") && b->isVisible()) output = b;
    }
    ASSERT_TRUE(output);
    if (!output->isEnabled()) f.settle();
    if (!f.focus(output)) GTEST_SKIP() << "the platform gave the button no focus";
    f.press(Qt::Key_Return);
    EXPECT_TRUE(f.card->showOutput());
    EXPECT_EQ(f.answers(), 1);
}

// A focused control that takes Escape itself (a bar that hands the keys back to its terminal)
// gets it before the selected row; any other focused control leaves it to the row.
TEST(KeyRouter, EscapeGoesToAFocusedControlThatTakesIt) {
    struct EscapeTaker : TButton {
        using TButton::TButton;
        bool activatedBy(int qtKey) const override { return qtKey == Qt::Key_Escape || TButton::activatedBy(qtKey); }
    };
    FocusWindow f;
    f.shell.panel().select("unit:h:a");
    auto* taker = new EscapeTaker(
        QStringLiteral("Back"), {}, [] {}, &f.window);
    auto* plain = new TButton(
        QStringLiteral("Plain"), {}, [] {}, &f.window);
    taker->setGeometry(300, 580, 80, 24);
    plain->setGeometry(400, 580, 80, 24);
    taker->show();
    plain->show();
    if (!f.focus(taker)) GTEST_SKIP() << "the platform gave the button no focus";
    EXPECT_EQ(f.router.route(key(0, "", KeyCode::escape)), O::deliver);
    ASSERT_TRUE(f.focus(plain));
    EXPECT_NE(f.router.route(key(0, "", KeyCode::escape)), O::deliver);
}

// A focused chevron opens and closes its own group while a unit row is selected: the row's
// list keys (the arrows, Space for details, Return for the terminal) wait their turn.
TEST(KeyRouter, AFocusedChevronTakesItsKeysBeforeTheSelectedRow) {
    SidebarWindow f;
    f.frame("box-a", R"({"units":[{"name":"build-auth"},{"name":"docs-lane","parent":"build-auth"}]})");
    f.shell.setExpandedParents({"box-a:build-auth"});
    f.show();
    f.shell.panel().select("unit:box-a:docs-lane");
    SidebarDisclosure* chevron = f.chevron("host:box-a");
    ASSERT_TRUE(chevron);
    chevron->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != chevron) GTEST_SKIP() << "the platform gave the chevron no focus";
    struct Step {
        Qt::Key key;
        bool collapsed;
    };
    for (const Step s : {Step{Qt::Key_Right, false}, Step{Qt::Key_Left, true}, Step{Qt::Key_Left, true},
                         Step{Qt::Key_Right, false}, Step{Qt::Key_Space, true}, Step{Qt::Key_Return, false}}) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        f.settle();
        EXPECT_EQ(f.shell.collapsedHosts().contains("box-a"), s.collapsed) << s.key;
        EXPECT_EQ(QApplication::focusWidget(), chevron) << s.key;
        EXPECT_EQ(f.shell.panel().id(), "unit:box-a:docs-lane") << s.key;
        EXPECT_FALSE(f.store->terminal()) << s.key;
    }
    // With the list focused the same arrow is the selected row's again.
    f.list()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(f.list(), Qt::Key_Left);
    f.settle();
    EXPECT_EQ(f.shell.panel().id(), "unit:box-a:build-auth");
}

// Chevrons are made as their rows first show, so a parent that arrives late has the newest one;
// Tab still walks them in row order.
TEST(KeyRouter, TabWalksTheChevronsInRowOrder) {
    SidebarWindow f;
    f.frame("box-a", R"({"units":[{"name":"build-auth"}]})");
    f.frame("box-b", R"({"units":[{"name":"docs"}]})");
    f.show();
    f.frame("box-a", R"({"units":[{"name":"build-auth"},{"name":"docs-lane","parent":"build-auth"}]})");
    f.settle();
    const std::vector<QWidget*> expected{f.chevron("host:box-a"), f.chevron("unit:box-a:build-auth"),
                                         f.chevron("host:box-b")};
    for (QWidget* chevron : expected) ASSERT_TRUE(chevron);
    f.list()->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != f.list()) GTEST_SKIP() << "the platform gave the list no focus";
    std::vector<QWidget*> reached;
    for (size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, expected);
}

TEST(KeyRouter, DigitHintsAfterCommandHeld) {
    RouterFixture f;
    f.router.flags(kCmd);
    f.clock->advance(0.29);
    f.settle();
    EXPECT_FALSE(f.store->showNumbers());
    f.clock->advance(0.02);
    f.settle();
    EXPECT_TRUE(f.store->showNumbers());
    f.router.flags(0);
    EXPECT_FALSE(f.store->showNumbers());
    f.router.flags(kCmd);
    f.router.flags(kCmd | kShift);  // another modifier cancels the pending hint
    f.clock->advance(1);
    f.settle();
    EXPECT_FALSE(f.store->showNumbers());
}

TEST(HoldToQuit, HoldForOneSecondQuits) {
    RouterFixture f;
    const KeyEvent q = key(kCmd, "q");
    // ⌘Q is taken before anything else, also from a text field.
    f.responder = ResponderKind::text;
    EXPECT_EQ(f.route(q), O::consume);
    EXPECT_TRUE(f.hold.holding());
    KeyEvent repeat = q;
    repeat.isRepeat = true;
    EXPECT_TRUE(f.hold.keyDown(repeat));
    ASSERT_EQ(f.scheduled.size(), 1u);  // the repeat starts nothing
    f.uptime += 1.0;
    f.scheduled[0].second();
    EXPECT_EQ(f.terminated, 1);
    EXPECT_TRUE(f.hold.shouldTerminate(std::nullopt));
}

TEST(HoldToQuit, ReleasingCancelsAndOtherChordsPass) {
    RouterFixture f;
    EXPECT_FALSE(f.hold.keyDown(key(kCmd | kShift, "q")));
    EXPECT_FALSE(f.hold.keyDown(key(kCmd | kOpt, "q")));
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    f.uptime += 0.5;
    f.hold.cancel();  // Q released
    EXPECT_FALSE(f.hold.holding());
    ASSERT_EQ(f.scheduled.size(), 2u);
    EXPECT_DOUBLE_EQ(f.scheduled[1].first, 1.5);  // the panel fades later
    f.scheduled[0].second();                      // the stale decision does nothing
    EXPECT_EQ(f.terminated, 0);

    // ⌘ released before the second is up: no quit.
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    f.commandDown = false;
    f.uptime += 1.0;
    f.scheduled.back().second();
    EXPECT_EQ(f.terminated, 0);
    EXPECT_FALSE(f.hold.holding());

    // A quit from the menu goes ahead; a ⌘Q that reached the menus starts the hold instead.
    EXPECT_TRUE(f.hold.shouldTerminate(std::nullopt));
    EXPECT_FALSE(f.hold.shouldTerminate(key(kCmd, "q")));
    EXPECT_TRUE(f.hold.holding());

    f.holdDefaults.set("holdToQuit", false);
    EXPECT_FALSE(f.hold.enabled());
    EXPECT_TRUE(f.hold.shouldTerminate(key(kCmd, "q")));
    f.holdDefaults.set("holdToQuit", std::string("no"));
    EXPECT_TRUE(f.hold.enabled());
}

TEST(HoldToQuit, PanelFadesOutAfterACancelUnlessAHoldRaisesItAgain) {
    RouterFixture f;
    f.hold.platform().showPanel = true;
    auto finish = [&] {
        QVariantAnimation* fade = f.hold.fadeAnimation();
        ASSERT_TRUE(fade);
        fade->setCurrentTime(fade->duration());
    };
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    ASSERT_TRUE(f.hold.panel());
    finish();
    EXPECT_DOUBLE_EQ(f.hold.panel()->windowOpacity(), 1.0);
    f.hold.cancel();
    f.scheduled.back().second();  // the fade 1.5 s later
    EXPECT_EQ(f.hold.fadeAnimation()->duration(), 200);
    EXPECT_TRUE(f.hold.panel()->isVisible());
    finish();
    EXPECT_FALSE(f.hold.panel()->isVisible());

    // A new hold during the fade keeps the panel on screen.
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    f.hold.cancel();
    f.scheduled.back().second();
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    finish();
    EXPECT_TRUE(f.hold.panel()->isVisible());
}

// The panel names the keys the user holds: Ctrl+Shift+Q where a terminal had the keys.
TEST(HoldToQuit, ThePanelNamesTheKeysHeld) {
    RouterFixture f;
    f.hold.platform().showPanel = true;
    EXPECT_TRUE(f.hold.keyDown(key(kCmd, "q")));
    ASSERT_TRUE(f.hold.panel());
    EXPECT_EQ(f.hold.panel()->text().toStdString(), "Hold Ctrl+Q to Quit");
    f.hold.cancel();
    KeyEvent fromTerminal = key(kCmd, "q");
    fromTerminal.shiftForCommand = true;
    EXPECT_TRUE(f.hold.keyDown(fromTerminal));
    EXPECT_EQ(f.hold.panel()->text().toStdString(), "Hold Ctrl+Shift+Q to Quit");
}

// Shows `field` as a window of its own with the keyboard focus; false when the platform
// gives it none.
bool focusedAlone(QLineEdit& field) {
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    return QGuiApplication::focusObject() == &field;
}

// A shortcut runs once per press: when the shortcut query is routed, the press that follows
// is that same key, also when it comes as the copy without a native scan code that Qt hands on
// with a screen reader's bus on.
TEST(KeyRouter, AShortcutRunsOncePerPress) {
    for (const quint32 pressScanCode : {45u, 0u}) {
        SCOPED_TRACE(pressScanCode);
        RouterFixture f;
        f.router.install();
        QLineEdit field;
        if (!focusedAlone(field)) GTEST_SKIP() << "the platform gave the field no focus";
        QKeyEvent query(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier, 45, 0, 0, QStringLiteral("k"));
        QCoreApplication::sendEvent(&field, &query);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, pressScanCode, 0, 0, QStringLiteral("k"));
        QCoreApplication::sendEvent(&field, &press);
        EXPECT_TRUE(f.store->paletteOpen()) << "opened once, not opened and closed";
        f.router.stop();
    }
}

// Counts the presses that reach the widget it watches.
struct PressCounter : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++presses;
        return false;
    }
};

// The copy of a routed press that a screen reader's bus hands on late lands on the widget that
// had the keys, after the window the command opened took them (no window manager activates at
// once): it is the same press, consumed, and never typed there.
TEST(KeyRouter, ALateCopyOfARoutedPressIsConsumedWhereItLands) {
    RouterFixture f;
    f.router.install();
    QWidget window;  // not activated, as a display without a window manager leaves it
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    column->addWidget(field);
    column->addWidget(other);
    window.show();
    field->setFocus();
    PressCounter watch;
    field->installEventFilter(&watch);
    QKeyEvent query(QEvent::ShortcutOverride, Qt::Key_K, Qt::ControlModifier, 45, 0, 0, QStringLiteral("k"));
    QCoreApplication::sendEvent(field, &query);
    ASSERT_TRUE(f.store->paletteOpen());
    other->setFocus();  // what the command opened has the keys now
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 0, 0, 0, QStringLiteral("k"));
    QCoreApplication::sendEvent(field, &copy);
    EXPECT_EQ(watch.presses, 0) << "the press reached the old widget";
    EXPECT_TRUE(f.store->paletteOpen()) << "routed once";
    // A later press there that no shortcut pass routed is not taken for it.
    QKeyEvent next(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, 45, 0, 0, QStringLiteral("k"));
    QCoreApplication::sendEvent(field, &next);
    EXPECT_EQ(watch.presses, 1);
    f.router.stop();
}

// Held Ctrl+Q quits also when the platform does not mark the repeats: each comes as a key-up
// and a key-down at the same instant, and neither cancels the hold nor starts it over. A real
// key-up still cancels, and a fresh press after it starts a new hold.
TEST(HoldToQuit, UnmarkedRepeatsKeepTheHold) {
    RouterFixture f;
    f.router.install();
    QLineEdit field;
    field.show();  // focused or not, the keys sent to it are its own
    const auto send = [&](QEvent::Type type, quint64 at) {
        QKeyEvent e(type, Qt::Key_Q, Qt::ControlModifier, 24, 0, 0, QStringLiteral("q"));
        e.setTimestamp(at);
        QCoreApplication::sendEvent(&field, &e);
    };
    const auto runDue = [&] {
        auto due = std::exchange(f.scheduled, {});
        for (auto& [seconds, work] : due) work();
    };
    send(QEvent::KeyPress, 1000);
    ASSERT_TRUE(f.hold.holding());
    for (quint64 at = 1500; at <= 1900; at += 40) {
        f.uptime += 0.04;
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
        EXPECT_TRUE(f.hold.holding()) << at;
    }
    f.uptime = 101.0;
    runDue();
    EXPECT_EQ(f.terminated, 1);
    EXPECT_TRUE(field.text().isEmpty()) << "no q typed";
    f.router.stop();

    RouterFixture g;
    g.router.install();
    QLineEdit other;
    other.show();
    const auto sendOther = [&](QEvent::Type type, quint64 at) {
        QKeyEvent e(type, Qt::Key_Q, Qt::ControlModifier, 24, 0, 0, QStringLiteral("q"));
        e.setTimestamp(at);
        QCoreApplication::sendEvent(&other, &e);
    };
    sendOther(QEvent::KeyPress, 1000);
    g.uptime += 0.5;
    sendOther(QEvent::KeyRelease, 1500);
    EXPECT_TRUE(g.hold.holding()) << "the key-up waits a moment for a repeat";
    for (auto& [seconds, work] : std::exchange(g.scheduled, {})) {
        if (seconds == HoldToQuit::repeatGrace) work();
    }
    EXPECT_FALSE(g.hold.holding()) << "no repeat came: the key is up";
    sendOther(QEvent::KeyPress, 1700);
    EXPECT_TRUE(g.hold.holding()) << "a fresh press starts over";
    g.router.stop();
}

// Keys the display sends to a window of the app that it did not activate (no window manager,
// the keyboard following the pointer) are routed as any other: Ctrl+Q starts the hold.
TEST(HoldToQuit, AHoldInAWindowThatWasNotActivated) {
    RouterFixture f;
    f.router.install();
    QWidget window;
    window.show();
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(QApplication::focusWidget());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, 24, 0, 0, QStringLiteral("q"));
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_TRUE(f.hold.holding());
    f.router.stop();
}

TEST(KeyRouter, AnInputMethodComposingInTheFocusedFieldIsSeen) {
    RouterFixture f;
    f.router.install();
    QLineEdit field;
    if (!focusedAlone(field)) GTEST_SKIP() << "the platform gave the field no focus";
    EXPECT_FALSE(f.router.composing());
    QInputMethodEvent compose(QStringLiteral("かん"), {});
    QCoreApplication::sendEvent(&field, &compose);
    EXPECT_TRUE(f.router.composing());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("漢"));
    QCoreApplication::sendEvent(&field, &commit);
    EXPECT_FALSE(f.router.composing());
    f.router.stop();
}

}  // namespace
}  // namespace tolvane
