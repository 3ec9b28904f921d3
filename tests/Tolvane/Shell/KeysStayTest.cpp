// Only the user moves the keys: frames that stop and start the shown unit while the user types
// leave every letter where it was typed and send nothing. These run offscreen and, through
// ctest's real-window entry, in an xcb window on a virtual display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "Tolvane/Chat/ChatNotices.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/DesignSystem/Surfaces/TIconMenu.h"
#include "Tolvane/Launch/NewSessionPane.h"
#include "Tolvane/Shell/AppWindow.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/ShellSettingsWindow.h"
#include "Tolvane/Sidebar/SidebarFilter.h"
#include "Tolvane/Sidebar/SidebarView.h"
#include "Tolvane/Sidebar/UnitTextSheet.h"
#include "Tolvane/Terminal/TolvaneQuorrelView.h"

namespace tolvane {
namespace {

struct KeysStay : testing::AppWindow {
    const std::string host = "studio";
    const std::string name = "build-auth";

    KeysStay() {
        select("unit:studio:build-auth");
        settleLong();
    }
    // Frames and the panes they rebuild take a few turns; timers of zero included.
    void settleLong() {
        for (int i = 0; i < 4; ++i) settle();
    }
    // A frame of the unit's host in which the unit has this activity, all else as it was.
    void activity(const char* activity) {
        HostStatus status = app->store().frames().at(host);
        for (Unit& unit : *status.units) {
            if (unit.name != name) continue;
            unit.activity = activity;
            if (lane) unit.role = "lane";
        }
        app->store().apply(FeedLine{FeedLine::Host{host, status, std::nullopt}});
        settleLong();
    }
    // A frame of the unit's host without the unit, or with it back as it was.
    void present(bool shown) {
        HostStatus status = app->store().frames().at(host);
        if (!shown) {
            std::erase_if(*status.units, [this](const Unit& unit) {
                if (unit.name != name) return false;
                kept = unit;
                return true;
            });
        } else if (kept) {
            status.units->push_back(*kept);
        }
        app->store().apply(FeedLine{FeedLine::Host{host, status, std::nullopt}});
        settleLong();
    }
    // The unit's Rename sheet, opened as the store opens it.
    UnitTextSheet* openRename() {
        const Unit* unit = app->store().unit(host, name);
        if (!unit) return nullptr;
        app->store().setSheet(AppSheet::rename(host, *unit));
        settleLong();
        return find<UnitTextSheet>(QString());
    }
    std::optional<Unit> kept;
    // Frames show the unit as a lane, whose pane is made anew as it stops and works again.
    bool lane = false;
    ChatSession& chat() { return *dynamic_cast<ChatSession*>(app->store().chat().get()); }
    PromptTextView* prompt() const { return find<PromptTextView>(QString()); }
    ReadOnlyFooter* footer() const { return find<ReadOnlyFooter>(QString()); }
    QWidget* focused() const { return QApplication::focusWidget(); }
    std::string what() const {
        QWidget* w = focused();
        return w ? std::string(w->metaObject()->className()) + " '" + w->accessibleName().toStdString() + "'"
                 : "nothing";
    }
};

// The Filter and the find bar keep the keys through a unit that stops and works again: the
// composer it brings back takes nothing, and Return afterwards sends nothing.
TEST(KeysStay, AFieldOfTheWindowKeepsEveryLetterThroughStopAndStart) {
    for (const char* field : {"filter", "find"}) {
        SCOPED_TRACE(field);
        KeysStay f;
        ASSERT_TRUE(f.prompt()) << "the working unit shows its composer";
        QLineEdit* edit = nullptr;
        if (std::string(field) == "filter") {
            edit = f.main.root()->sidebar()->filter()->field();
        } else {
            f.chat().find().show();
            f.settleLong();
            edit = f.find<QLineEdit>(QStringLiteral("findField"));
            if (!edit) {
                for (auto* line : f.main.findChildren<QLineEdit*>()) {
                    if (line->isVisible() && line->accessibleName() == QStringLiteral("Find in conversation"))
                        edit = line;
                }
            }
        }
        ASSERT_TRUE(edit);
        if (!f.focus(edit)) GTEST_SKIP() << "the platform gave the field no focus";
        f.activity("stopped");
        f.type("ne");
        f.activity("working");
        ASSERT_TRUE(f.prompt()) << "the composer is back";
        f.type("w");
        f.activity("stopped");
        f.activity("working");
        f.type("er");
        EXPECT_EQ(f.focused(), edit) << f.what();
        EXPECT_EQ(edit->text(), QStringLiteral("newer"));
        EXPECT_TRUE(f.prompt()->toPlainText().isEmpty()) << f.prompt()->toPlainText().toStdString();
        EXPECT_TRUE(f.chat().draft().empty());
        f.press(Qt::Key_Escape);
    }
}

// The Rename sheet: its field selects the name once, when it first takes the keys; a frame that
// brings the composer back behind the sheet neither moves the keys nor selects what was typed.
TEST(KeysStay, TheRenameSheetKeepsWhatWasTypedThroughFrames) {
    KeysStay f;
    f.activity("stopped");
    auto* sheet = f.openRename();
    ASSERT_TRUE(sheet);
    auto* name = sheet->findChild<TField*>(QStringLiteral("name"));
    ASSERT_TRUE(name);
    if (f.focused() != name->lineEdit()) GTEST_SKIP() << "the platform gave the sheet no focus";
    f.type("ne");
    EXPECT_EQ(sheet->text(), QStringLiteral("ne")) << "the name selected at first is replaced";
    std::vector<std::string> heard;
    QObject listening;
    QObject::connect(qApp, &QApplication::focusChanged, &listening,
                     [&heard](QWidget*, QWidget* now) { heard.push_back(now ? now->metaObject()->className() : "-"); });
    f.activity("working");
    f.type("w");
    f.activity("stopped");
    f.activity("working");
    f.type("er");
    EXPECT_EQ(sheet->text(), QStringLiteral("newer"));
    EXPECT_EQ(f.focused(), name->lineEdit()) << f.what();
    EXPECT_TRUE(heard.empty()) << "the focus never left the field: " << heard.size() << " moves, first "
                               << (heard.empty() ? "" : heard.front());
    EXPECT_TRUE(f.prompt()->toPlainText().isEmpty());
    f.press(Qt::Key_Escape);
}

// The unit stops while the user types in its composer: the keys go to the footer that takes the
// composer's place, where letters and Return do nothing (no terminal opens, nothing is sent);
// what was typed is the unit's draft and comes back with the composer, which takes the keys
// again with the caret at its end.
TEST(KeysStay, TheComposerOfAUnitThatStopsHandsTheKeysToItsFooterAndBack) {
    KeysStay f;
    ASSERT_TRUE(f.prompt());
    if (!f.focus(f.prompt())) GTEST_SKIP() << "the platform gave the composer no focus";
    f.type("hel");
    f.activity("stopped");
    ASSERT_FALSE(f.prompt());
    ASSERT_TRUE(f.footer());
    EXPECT_EQ(f.focused(), f.footer()) << f.what();
    EXPECT_FALSE(f.footer()->accessibleName().isEmpty());
    f.type("zz");
    f.press(Qt::Key_Return);
    ASSERT_TRUE(f.app->store().terminal());
    const auto& modes = f.app->store().terminalModes();
    const auto mode = modes.find(f.app->store().terminal()->id());
    EXPECT_TRUE(mode == modes.end() || !mode->second) << "Return opened the terminal";
    EXPECT_EQ(f.chat().draft(), "hel");
    f.activity("working");
    ASSERT_TRUE(f.prompt());
    EXPECT_EQ(f.focused(), f.prompt()) << f.what();
    f.type("lo");
    EXPECT_EQ(f.prompt()->toPlainText(), QStringLiteral("hello"));
    EXPECT_EQ(f.chat().draft(), "hello");
    EXPECT_FALSE(f.chat().sending());
}

// A unit that leaves every other frame while the user types in its composer: the keys go between
// the composer and the footer that stands in its place, never to the Filter or the list, and the
// letters typed in the composer are all there.
TEST(KeysStay, AUnitThatComesAndGoesKeepsTheKeysAtTheChatsFoot) {
    KeysStay f;
    ASSERT_TRUE(f.prompt());
    if (!f.focus(f.prompt())) GTEST_SKIP() << "the platform gave the composer no focus";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        f.type("ab");
        f.present(false);
        ASSERT_TRUE(f.footer());
        EXPECT_EQ(f.focused(), f.footer()) << f.what();
        f.present(true);
        ASSERT_TRUE(f.prompt());
        EXPECT_EQ(f.focused(), f.prompt()) << f.what();
    }
    EXPECT_EQ(f.prompt()->toPlainText(), QStringLiteral("ababab"));
}

// New session kind › Lane, chosen by keys: the new lane's composer takes the keys once the menu
// has gone, and what is typed next is its text.
TEST(KeysStay, ALaneChosenFromTheKindMenuTakesTheKeysInItsComposer) {
    KeysStay f;
    auto* kinds = f.find<TIconMenu>(QStringLiteral("kindMenu"));
    ASSERT_TRUE(kinds);
    if (!f.focus(kinds)) GTEST_SKIP() << "the platform gave the button no focus";
    f.press(Qt::Key_Space);
    QMenu* menu = kinds->menu();
    ASSERT_TRUE(menu && menu->isVisible());
    for (int i = 0; i < 3; ++i) QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_TRUE(menu->activeAction());
    ASSERT_TRUE(menu->activeAction()->text().startsWith(QStringLiteral("Lane")));
    QTest::keyClick(menu, Qt::Key_Return);
    f.settleLong();
    auto* pane = f.find<NewSessionPane>(QString());
    ASSERT_TRUE(pane);
    EXPECT_EQ(f.focused(), pane->composer()) << f.what();
    f.type("lane");
    EXPECT_EQ(pane->composer()->toPlainText(), QStringLiteral("lane"));
}

// Settings, with no window manager to activate its window: every Tab moves forward to another of
// its controls, frames of the shown unit coming meanwhile; the main window's composer is never
// focused while Settings has the keys, and takes them back, text and all, when Settings goes.
TEST(KeysStay, SettingsTabsForwardWhileTheMainWindowKeepsItsKeys) {
    KeysStay f;
    ASSERT_TRUE(f.prompt());
    if (!f.focus(f.prompt())) GTEST_SKIP() << "the platform gave the composer no focus";
    f.type("draft");
    f.app->store().setSettingsOpen(true);
    f.settleLong();
    ShellSettingsWindow& settings = ShellSettingsWindow::shared();
    ASSERT_TRUE(settings.isVisible());
    for (int i = 0; i < 50 && QApplication::activeWindow() != &settings; ++i) f.settle();
    if (QApplication::activeWindow() != &settings) GTEST_SKIP() << "the platform did not activate Settings";
    std::vector<QWidget*> composerFocused;
    QObject listening;
    QObject::connect(qApp, &QApplication::focusChanged, &listening, [&composerFocused](QWidget*, QWidget* now) {
        if (qobject_cast<PromptTextView*>(now)) composerFocused.push_back(now);
    });
    std::vector<QPointer<QWidget>> stops{QApplication::focusWidget()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(settings.windowHandle(), Qt::Key_Tab);
        f.settle();
        if (i % 3 == 1) f.activity(i % 2 ? "stopped" : "working");
        stops.push_back(QApplication::focusWidget());
        SCOPED_TRACE(i);
        ASSERT_TRUE(stops.back());
        EXPECT_EQ(stops.back()->window(), &settings) << f.what();
        EXPECT_NE(stops.back(), stops[stops.size() - 2]) << "Tab moved: " << f.what();
        if (stops.size() >= 3) {
            EXPECT_NE(stops.back(), stops[stops.size() - 3]) << "back to the one before: " << f.what();
        }
    }
    EXPECT_TRUE(composerFocused.empty());
    // The composer was made anew meanwhile: the one there now takes the window's keys back.
    f.app->store().setSettingsOpen(false);
    for (int i = 0; i < 50 && QApplication::activeWindow() != &f.main; ++i) f.settle();
    f.settleLong();
    ASSERT_TRUE(f.prompt());
    EXPECT_EQ(f.focused(), f.prompt()) << f.what();
    EXPECT_EQ(f.prompt()->toPlainText(), QStringLiteral("draft"));
}

// A sheet whose fields are made anew by every frame (its data came again): the field the user
// types in gets the keys back, with its text and caret, rather than the sheet's first field.
TEST(KeysStay, ASheetThatRebuildsItsFieldsOnAFrameKeepsTheKeysOnTheSameField) {
    KeysStay f;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto rebuild = [body, column] {
        for (auto* old : body->findChildren<TField*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
        for (const char* label : {"Title", "Name"}) {
            auto* field = new TField(TFieldOptions{.label = QString::fromLatin1(label)}, body);
            field->setObjectName(QString::fromLatin1(label));
            column->addWidget(field);
        }
    };
    rebuild();
    QObject::connect(&f.app->store(), &TolvaneStore::changed, body, rebuild);
    auto* sheet = new TSheet(QStringLiteral("Fields"), TSheetOptions{}, body, nullptr);
    f.main.root()->sheetStage()->present(sheet);
    f.settleLong();
    auto nameField = [body] { return body->findChild<TField*>(QStringLiteral("Name")); };
    if (!f.focus(nameField()->lineEdit())) GTEST_SKIP() << "the platform gave the sheet no focus";
    f.type("ne");
    f.activity("stopped");
    f.type("w");
    f.activity("working");
    f.type("er");
    EXPECT_EQ(f.focused(), nameField()->lineEdit()) << f.what();
    EXPECT_EQ(nameField()->text(), QStringLiteral("newer"));
    EXPECT_EQ(nameField()->lineEdit()->cursorPosition(), 5);
    EXPECT_TRUE(body->findChild<TField*>(QStringLiteral("Title"))->text().isEmpty());
    f.main.root()->sheetStage()->present(nullptr);
    f.settle();
}

// The unit's terminal, made anew by frames (the unit stops and works again), takes no keys from
// the Filter or a sheet's field the user is typing in; chosen by the user, it takes them.
TEST(KeysStay, ATerminalMadeAnewByAFrameTakesNoKeys) {
    for (const char* where : {"filter", "sheet"}) {
        SCOPED_TRACE(where);
        KeysStay f;
        f.app->store().setTerminalMode(f.app->store().terminal()->id(), true);
        // Chosen as a click in the list chooses it: the terminal shown takes the keys.
        f.focus(f.main.root()->sidebar()->list());
        f.shell.activate("unit:studio:build-auth", f.app->store(), true);
        f.settleLong();
        auto* view = f.find<TolvaneQuorrelView>(QString());
        ASSERT_TRUE(view) << "the unit shows its terminal";
        EXPECT_EQ(f.focused(), view) << f.what();
        QLineEdit* edit = nullptr;
        if (std::string(where) == "filter") {
            edit = f.main.root()->sidebar()->filter()->field();
            if (!f.focus(edit)) GTEST_SKIP() << "the platform gave the field no focus";
        } else {
            auto* sheet = f.openRename();
            ASSERT_TRUE(sheet);
            edit = sheet->findChild<TField*>(QStringLiteral("name"))->lineEdit();
            if (f.focused() != edit) GTEST_SKIP() << "the platform gave the sheet no focus";
            edit->clear();
        }
        f.type("ne");
        f.activity("stopped");
        f.type("w");
        // The host's terminal made anew (it reconnected), a frame meanwhile.
        f.app->store().reconnectTerminal();
        f.activity("working");
        EXPECT_NE(f.find<TolvaneQuorrelView>(QString()), view) << "the terminal was made anew";
        f.type("er");
        EXPECT_EQ(f.focused(), edit) << f.what();
        EXPECT_EQ(edit->text(), QStringLiteral("newer"));
        f.press(Qt::Key_Escape);
    }
}

// A unit whose pane is made anew with its find bar open: the bar keeps the keys it had, and takes
// none from the Filter.
TEST(KeysStay, TheFindBarOfAPaneMadeAnewTakesOnlyTheKeysItHad) {
    for (bool barHadThem : {false, true}) {
        SCOPED_TRACE(barHadThem);
        KeysStay f;
        f.lane = true;
        f.activity("working");
        f.chat().find().show();
        f.settleLong();
        QLineEdit* edit =
            barHadThem ? f.find<QLineEdit>(QStringLiteral("findField")) : f.main.root()->sidebar()->filter()->field();
        if (!edit) {
            for (auto* line : f.main.findChildren<QLineEdit*>()) {
                if (line->isVisible() && line->accessibleName() == QStringLiteral("Find in conversation")) edit = line;
            }
        }
        ASSERT_TRUE(edit);
        if (!f.focus(edit)) GTEST_SKIP() << "the platform gave the field no focus";
        auto findText = [&f] {
            for (auto* line : f.main.findChildren<QLineEdit*>()) {
                if (line->isVisible() && line->accessibleName() == QStringLiteral("Find in conversation"))
                    return line->text();
            }
            return QStringLiteral("<no bar>");
        };
        f.type("ne");
        f.activity("stopped");
        f.type("w");
        f.activity("stopped");
        f.activity("working");
        f.type("er");
        if (barHadThem) {
            EXPECT_EQ(findText(), QStringLiteral("newer")) << f.what();
        } else {
            EXPECT_EQ(f.focused(), edit) << f.what();
            EXPECT_EQ(edit->text(), QStringLiteral("newer"));
            EXPECT_TRUE(findText().isEmpty()) << findText().toStdString();
        }
    }
}

}  // namespace
}  // namespace tolvane
