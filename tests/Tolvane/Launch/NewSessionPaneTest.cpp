/*
 * Drives the new-session pane, the session bar and the view that hosts them as real widgets over
 * the store of a LaunchFixture. A test takes a pending launch from openDraft, hands that shared
 * object to a widget, then changes it directly, through the keyboard and mouse, or through the
 * shell actions. Direct changes are reported with launch->notify() or the store's touchLaunch().
 * Such a report can rebuild the bar, so tests that go on after one look controls up again by
 * object name. Where work or layout finishes later, settle() comes before the checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "../Store/LaunchTestSupport.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Chat/ChatEventRow.h"
#include "Tolvane/Chat/ChatPrompt.h"
#include "Tolvane/Chat/SessionChip.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Controls/TIconButton.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/Controls/TText.h"
#include "Tolvane/DesignSystem/Painting.h"
#include "Tolvane/Launch/NewSessionPane.h"
#include "Tolvane/Launch/SessionBar.h"
#include "Tolvane/Models/ModelControls.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {
namespace {

using namespace tolvane::testing;

// Hands back the same launch object the store holds as pending, so a field set on it in a test is
// seen by the store's widgets too. beginNew must come first, since pendingSession() has this draft
// to return only after it; resolve then runs on it before any widget is built.
std::shared_ptr<SessionLaunch> openDraft(LaunchFixture& f) {
    f.store->beginNew("agent", "", QDir::homePath().toStdString() + "/src/app");
    auto launch = f.store->pendingSession();
    f.resolve(launch);
    return launch;
}

TEST(NewSessionPane, SummaryAndSendStates) {
    LaunchFixture f;
    auto launch = openDraft(f);
    NewSessionPane pane(*f.store, launch);
    pane.resize(760, 520);
    // The summary uses display names, not ids: host "mac" reads as Studio, runtime "claude" as
    // Claude Code, and the home directory is shortened to ~.
    EXPECT_EQ(pane.summary().toStdString(), "New agent \u00B7 Claude Code \u00B7 Studio \u00B7 ~/src/app");
    EXPECT_EQ(pane.heading().toStdString(), "What shall we work on?");
    EXPECT_FALSE(pane.sendButton()->isEnabled());
    EXPECT_FALSE(pane.attachButton()->isEnabled());

    struct Case {
        QString text;
        bool active, enabled, commands;
    };
    // Three blanks make the button active but not enabled, so the look follows the raw text while
    // sending needs something besides blanks. The commands note wants the slash as the very first
    // character: " /review" can be sent but shows no note.
    for (const auto& c : std::vector<Case>{{"   ", true, false, false},
                                           {"/review", true, true, true},
                                           {" /review", true, true, false},
                                           {"fix it", true, true, false}}) {
        pane.composer()->setPlainText(c.text);
        EXPECT_EQ(pane.sendButton()->active(), c.active) << c.text.toStdString();
        EXPECT_EQ(pane.sendButton()->isEnabled(), c.enabled) << c.text.toStdString();
        EXPECT_EQ(pane.commandsNoteShown(), c.commands) << c.text.toStdString();
    }
    // The composer still holds "fix it" from the last case, so the disabled button here comes from
    // the busy launch and not from missing text.
    launch->busy = true;
    launch->notify();
    EXPECT_TRUE(pane.composer()->isReadOnly());
    EXPECT_FALSE(pane.sendButton()->isEnabled());

    launch->busy = false;
    // busy is cleared together with setting the pending text, which shows that the text alone
    // brings the new heading and the transcript row.
    launch->pendingText = "fix it";
    launch->notify();
    EXPECT_EQ(pane.heading().toStdString(), "fix it");
    ASSERT_TRUE(pane.pendingRow());
    const TranscriptEvent& first = pane.pendingRow()->inputs().item.event;
    EXPECT_EQ(first.id, "draft-first");
    EXPECT_EQ(first.kind, "user");
    // The row is made before any session has answered, from the typed text only, so the optional
    // parts of the event stay empty.
    EXPECT_FALSE(first.ts || first.model || first.tool || first.attachments);
    for (TText* text : pane.findChildren<TText*>()) {  // the title gives way
        if (text->text() == "What shall we work on?") {
            // The pane has not been shown yet, so isVisible() would be false for each child
            // anyway. isVisibleTo asks whether the title would appear if the pane were shown,
            // which is what hiding it changes.
            EXPECT_FALSE(text->isVisibleTo(&pane));
        }
    }
    EXPECT_FALSE(pane.summary().isEmpty());
    const QImage grab = pane.grab().toImage();
    // The grabbed image is measured in device pixels: at a ratio of 2 the 760 by 520 pane gives
    // 1520 by 1040.
    EXPECT_EQ(grab.size(), pane.size() * grab.devicePixelRatio());
    // The picture is written only when the variable names a folder, so an ordinary run leaves no
    // file behind.
    if (const char* out = std::getenv("TOLVANE_GRAB_DIR")) grab.save(QString::fromUtf8(out) + "/new-session.png");

    launch->pendingText.clear();  // the start failed: the heading comes back
    launch->notify();
    EXPECT_FALSE(pane.pendingRow());
    EXPECT_EQ(pane.heading().toStdString(), "What shall we work on?");
}

TEST(NewSessionPane, TypingSavesTheDraftAndReturnStarts) {
    LaunchFixture f;
    auto launch = openDraft(f);
    // Clears whatever opening the draft may have stored, so a value found after the pane is built
    // could come only from the pane.
    f.preferences.remove("newDraft.v1");
    NewSessionPane pane(*f.store, launch);
    EXPECT_FALSE(f.preferences.contains("newDraft.v1"));  // showing saves nothing
    QTest::keyClicks(pane.composer(), "go");
    // The draft is read back with no settle() in between, so each change of the text has to be
    // saved at once and not after a delay.
    EXPECT_EQ(NewSessionDraft::parse(*f.preferences.string("newDraft.v1"))->text, "go");

    // The reply is filed under the complete command line, with the home path written out and not
    // as ~. A change in the order or the set of the start flags has to be made here as well.
    f.runner->replies["start --role agent --host mac --runtime claude --idle --cwd " + QDir::homePath().toStdString() +
                      "/src/app"] = ok(json(R"({"unit":{"name":"a1","host":"mac"}})"));
    // Shift+Return puts a line break in the text and starts nothing. The plain Return that follows
    // starts the session without adding a second break, so "go\n" is what gets sent.
    QTest::keyClick(pane.composer(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(launch->text, "go\n");
    QTest::keyClick(pane.composer(), Qt::Key_Return);
    f.settle();
    ASSERT_TRUE(launch->target);
    // The text goes out once, to an address joined from the host and unit name in the start reply:
    // "mac" and "a1" give "mac|a1".
    EXPECT_EQ(f.chat->sent, (std::vector<std::pair<std::string, std::string>>{{"go\n", "mac|a1"}}));
}

// The draft is on "mac", which stands second in the roster and appears twice. Its first entry
// wins: "x" belongs to another host, and "late" from the repeated entry is not merged in, which
// leaves opus and sonnet.
TEST(SessionBar, ModelChooserOffersTheFirstHostEntrysModels) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->roster = *parseJSON<ModelsList>(R"({"hosts":[
        {"id":"other","runtimes":{"claude":{"models":[{"id":"x"}]}}},
        {"id":"mac","runtimes":{"claude":{"models":[{"id":"opus"},{"id":"sonnet"}]}}},
        {"id":"mac","runtimes":{"claude":{"models":[{"id":"late"}]}}}]})");
    SessionBar bar(*f.store, launch, true);
    const auto models = bar.models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].id, "opus");

    bar.openChooser("model");
    ASSERT_NE(bar.chooserMenu(), nullptr);
    // The model chooser is a menu with a ModelControls widget inside it, so the controls are
    // looked up as a child of the menu.
    auto* controls = bar.chooserMenu()->findChild<ModelControls*>();
    ASSERT_NE(controls, nullptr);
    bar.chooserMenu()->close();

    launch->state.runtime = "gemini";  // no models for this runtime on the host
    EXPECT_TRUE(bar.models().empty());
}

// Choosing a model adds its window line to the open popover: the popover grows with it, and
// the Context field keeps its own height.
TEST(SessionBar, ModelPopoverGrowsWithItsContent) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->roster = *parseJSON<ModelsList>(R"({"hosts":[
        {"id":"mac","runtimes":{"claude":{"models":[{"id":"opus","window":200000}]}}}]})");
    SessionBar bar(*f.store, launch, true);
    bar.resize(700, 120);
    bar.show();
    bar.openChooser("model");
    QMenu* menu = bar.chooserMenu();
    ASSERT_NE(menu, nullptr);
    auto* controls = menu->findChild<ModelControls*>();
    ASSERT_NE(controls, nullptr);
    f.settle();
    // Measured after the menu has settled, so a later gain in height comes from the new selection
    // and not from the first layout.
    const int before = menu->height();
    ModelSelection opus;
    opus.model = "opus";
    controls->setSelection(opus);
    // Several rounds are run because one layout pass can ask for another; the sizes are compared
    // once these have had their turn.
    for (int i = 0; i < 4; ++i) f.settle();
    ASSERT_TRUE(controls->windowCaption()->isVisible());
    EXPECT_GT(menu->height(), before);
    // Growing is not enough: the menu must reach its own size hint, or the content would be cut or
    // the context field squeezed to make room.
    EXPECT_GE(menu->height(), menu->sizeHint().height());
    EXPECT_GE(controls->contextField()->height(), controls->contextField()->sizeHint().height());
    menu->close();
}

// The view follows the store by itself: no pending session shows nothing, a draft shows the pane,
// and a launch with a target shows the workspace. Clearing the pending session makes it inactive
// again.
TEST(PendingSessionView, RoutesDraftAndStartedLaunch) {
    LaunchFixture f;
    PendingSessionView view(*f.store);
    EXPECT_FALSE(view.active());
    auto launch = openDraft(f);
    EXPECT_TRUE(qobject_cast<NewSessionPane*>(view.shown()));
    // The target is what turns a draft into a started launch for the view. touchLaunch then
    // reports the change, and only after it is the shown widget asked for again.
    launch->target = TermTarget{"mac", "a", "a", false};
    f.store->touchLaunch(launch);
    auto* workspace = qobject_cast<SessionWorkspace*>(view.shown());
    ASSERT_TRUE(workspace);
    EXPECT_FALSE(workspace->bar()->chooser());
    f.store->setPendingSession(nullptr);
    EXPECT_FALSE(view.active());
}

// The last constructor argument picks the variant. After submission the workspace bar (false)
// folds its kind chip away, while the composer bar (true) keeps it but disabled. The model chip
// stays enabled because the model can still be changed on a submitted launch.
TEST(SessionBar, FoldsOnlyInTheWorkspaceVariant) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->markSubmitted();
    SessionBar workspace(*f.store, launch, false);
    SessionBar composer(*f.store, launch, true);
    workspace.resize(600, 200);
    composer.resize(600, 200);
    EXPECT_FALSE(workspace.findChild<QWidget*>("chip.kind"));
    EXPECT_TRUE(composer.findChild<QWidget*>("chip.kind"));
    EXPECT_FALSE(composer.findChild<QWidget*>("chip.kind")->isEnabled());
    EXPECT_TRUE(composer.findChild<QWidget*>("chip.model")->isEnabled());
}

TEST(SessionBar, ModelChipShowsTheModelsDisplay) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->state.model.model = "claude-sonnet-4-5";
    SessionBar bar(*f.store, launch, true);
    auto* model = bar.findChild<SessionChip*>("chip.model");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->toolTip().toStdString(), "Anthropic \u00B7 Claude Sonnet 4.5\nModel ID: claude-sonnet-4-5");
    auto* kind = bar.findChild<SessionChip*>("chip.kind");
    ASSERT_TRUE(kind);
    // Only the two ends of the tooltip are compared, so the text between them is free to differ.
    EXPECT_TRUE(kind->toolTip().startsWith(QStringLiteral("Kind; previous ")));
    EXPECT_TRUE(kind->toolTip().endsWith(QStringLiteral(": Agent")));
}

TEST(SessionBar, LaneInputsWithoutAndWithRoles) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->laneOpen = true;
    {
        // This bar lives in a block of its own, so it is gone before the framework gets roles, and
        // the second bar is built with the roles already present.
        SessionBar bar(*f.store, launch, true);
        auto* inputs = bar.findChild<QWidget*>("laneInputs");
        ASSERT_TRUE(inputs);
        auto* note = inputs->findChild<TText*>();
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text().toStdString(), "This framework has no lane roles.");
        EXPECT_EQ(note->resolvedColor(), tokenColor(P::TokenName::text2));
        auto* done = inputs->findChild<TButton*>();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->label().toStdString(), "Done");
        EXPECT_EQ(done->toolTip().toStdString(), "Return to the session");
    }
    // The entries cover the gaps in a role's data: one without a name is listed as "Role", and
    // "sweep", without a kind, is still offered.
    f.store->setFramework(*parseJSON<FrameworkDescribe>(R"({"roles":[
        {"name":"review","kind":"lane","summary":"Review a pull request"},
        {"kind":"lane","summary":"Unnamed"},
        {"name":"sweep"}]})"));
    SessionBar bar(*f.store, launch, true);
    auto* menu = bar.findChild<QWidget*>("laneInputs")->findChild<QMenu*>();
    ASSERT_TRUE(menu);
    std::vector<std::pair<std::string, std::string>> entries;
    for (QAction* action : menu->actions()) {
        entries.emplace_back(action->text().toStdString(), action->toolTip().toStdString());
    }
    // An entry without a summary shows its title alone (Qt's tooltip falls back to the text).
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {"review", "Review a pull request"}, {"Role", "Unnamed"}, {"sweep", "sweep"}}));
}

// The lane inputs are made afresh on every change: the reference field keeps the keyboard
// while it stays, and when the inputs go the keyboard goes to the composer, never along the
// window's chain into a field before it (the sidebar's filter in the window).
TEST(SessionBar, TheLaneReferenceKeepsTheKeyboardOrHandsItToTheComposer) {
    LaunchFixture f;
    f.store->setFramework(*parseJSON<FrameworkDescribe>(R"({"roles":[{"name":"review"}]})"));
    auto launch = openDraft(f);
    launch->state.role = "review";
    launch->laneOpen = true;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The filter stands before the pane in the window, so it is a place the focus could land when
    // the reference field is destroyed. Without it the last check would prove nothing.
    auto* filter = new QLineEdit(&window);
    column->addWidget(filter);
    auto* pane = new NewSessionPane(*f.store, launch, &window);
    column->addWidget(pane, 1);
    window.resize(1000, 700);
    window.show();
    // QApplication::focusWidget() reports a widget only in the active window, so the window is
    // made active before any focus is set or compared.
    QApplication::setActiveWindow(&window);
    f.settle();
    // Looks the field up on each call, because a rebuild destroys the old one and a kept pointer
    // would dangle. It gives null once the lane inputs are gone.
    auto reference = [&]() -> QLineEdit* {
        auto* field = pane->findChild<TField*>(QStringLiteral("laneRef"));
        return field ? field->lineEdit() : nullptr;
    };
    ASSERT_TRUE(reference());
    reference()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(reference(), "fix-1");
    f.store->touchLaunch(launch);  // any change of the launch rebuilds the bar
    f.settle();
    ASSERT_TRUE(reference());
    EXPECT_EQ(QApplication::focusWidget(), reference());
    // The typed reference is held in the launch state and not just in the line edit, so it
    // outlives the field it was typed into.
    EXPECT_EQ(launch->state.ref, "fix-1");

    QTest::keyClick(reference(), Qt::Key_Return);
    launch->laneOpen = false;  // the inputs go, as "Start lane" or "Cancel" closes them
    f.store->touchLaunch(launch);
    f.settle();
    EXPECT_FALSE(reference());
    EXPECT_EQ(QApplication::focusWidget(), pane->composer());
    EXPECT_FALSE(filter->hasFocus());
}

// A lane draft's pane in a window of its own, shown and active.
struct ShownLanePane {
    QWidget window;
    NewSessionPane* pane = nullptr;
    // laneOpen is set before the pane is built, so its first bar already has the lane inputs. The
    // window owns the pane, so the pointer is good as long as this object lives. Declare it after
    // the fixture, whose store the pane refers to, so that it is destroyed first.
    ShownLanePane(LaunchFixture& f, const std::shared_ptr<SessionLaunch>& launch) {
        launch->laneOpen = true;
        auto* column = new QVBoxLayout(&window);
        pane = new NewSessionPane(*f.store, launch, &window);
        column->addWidget(pane, 1);
        window.resize(1000, 700);
        window.show();
        QApplication::setActiveWindow(&window);
        f.settle();
    }
};

// The bar is made afresh on every change of the store; the role menu opened from it stays open
// through such a change, takes the keys, and gives them back to the role button when it closes.
TEST(SessionBar, TheRoleMenuStaysOpenThroughAChangeAndGivesTheKeysBack) {
    LaunchFixture f;
    f.store->setFramework(*parseJSON<FrameworkDescribe>(R"({"roles":[{"name":"review"},{"name":"sweep"}]})"));
    auto launch = openDraft(f);
    ShownLanePane shown(f, launch);
    auto role = [&] { return shown.pane->findChild<TButton*>(QStringLiteral("laneRole")); };
    ASSERT_TRUE(role());
    // The button is focused and pressed by keyboard, since the point is where the keys go once the
    // menu closes.
    role()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(role(), Qt::Key_Space);
    f.settle();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    f.store->touchLaunch(launch);  // a change that shows nothing new
    f.settle();
    // Comparing the pointer shows that the very same menu survived, not that a new one was opened
    // in its place.
    ASSERT_EQ(QApplication::activePopupWidget(), menu);
    EXPECT_TRUE(menu->isVisible());

    // Down moves to the first entry, "review", and Return chooses it. The button is then looked up
    // anew, as the choice changes the launch and with it the label.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    f.settle();
    EXPECT_EQ(launch->state.role, "review");
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_TRUE(role());
    EXPECT_EQ(role()->label(), QStringLiteral("review"));
    EXPECT_EQ(QApplication::focusWidget(), role());
}

// While another window (Settings) has the keys, a change remakes the bar: the window still
// gives them back to the control of the same name when it is active again.
TEST(SessionBar, TheControlWithTheKeysIsKeptWhileAnotherWindowHasThem) {
    LaunchFixture f;
    f.store->setFramework(*parseJSON<FrameworkDescribe>(R"({"roles":[{"name":"review"}]})"));
    auto launch = openDraft(f);
    ShownLanePane shown(f, launch);
    auto role = [&] { return shown.pane->findChild<TButton*>(QStringLiteral("laneRole")); };
    ASSERT_TRUE(role());
    role()->setFocus(Qt::TabFocusReason);
    QLineEdit settings;  // another window with the keys
    settings.show();
    QApplication::setActiveWindow(&settings);
    settings.setFocus();
    f.settle();
    // Kept only to compare addresses. The rebuild may have destroyed this button by the time it is
    // used, so it must not be dereferenced.
    TButton* before = role();
    f.store->touchLaunch(launch);
    f.settle();
    ASSERT_TRUE(role());
    ASSERT_NE(role(), before) << "the bar was made again";
    // Asks the window and not the application: while the other window is active,
    // QApplication::focusWidget() would name a widget there. The window's own focus widget is the
    // one Qt gives the keys to when it becomes active again.
    EXPECT_EQ(shown.window.focusWidget(), role());
}

TEST(SessionBar, OpeningAChooserIsLoggedWhileKeysAreDebugged) {
    LaunchFixture f;
    auto launch = openDraft(f);
    SessionBar bar(*f.store, launch, true);
    std::vector<std::string> lines;
    bar.setLogSink([&](std::string_view line) { lines.emplace_back(line); });
    // The chooser opens twice but one line is logged, so "0" counts as off although the variable
    // is set. The bar exists before either value, so the variable has to be read at each opening.
    for (const char* value : {"0", "1"}) {
        qputenv("TOLVANE_DEBUG_KEYS", value);
        bar.openChooser("host");
        bar.chooserMenu()->close();
    }
    // The environment belongs to the whole process, so the variable is taken away again before
    // other tests run.
    qunsetenv("TOLVANE_DEBUG_KEYS");
    EXPECT_EQ(lines, (std::vector<std::string>{"Tolvane keys: session chip host"}));
}

TEST(SessionBar, FailureOffersRetries) {
    LaunchFixture f;
    auto launch = openDraft(f);
    // Gives the fixture a second host besides the draft's "mac", which is what the "Try Far box"
    // button can point to.
    f.frame("far", R"({"id":"far"})");
    launch->failure = failure("no_capacity", "Host is full");
    launch->command = {"start", "--role", "agent", "--host", "mac"};
    SessionBar bar(*f.store, launch, false);
    QStringList labels;
    for (auto* button : bar.findChildren<TButton*>()) labels << button->label();
    // Checks that these buttons are among those offered; others may stand beside them. The
    // alternatives are named for display, as in "Far box" and "Codex", not by their ids.
    for (const char* label : {"Raise Limit\u2026", "Retry", "Try Far box", "Try Codex"}) {
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label;
    }
}

TEST(SessionBar, ChooserChangesTheDraft) {
    LaunchFixture f;
    auto launch = openDraft(f);
    SessionBar bar(*f.store, launch, true);
    bar.openChooser("runtime");
    EXPECT_EQ(bar.chooser(), "runtime");
    // change() takes a whole state, so the test copies the current one and alters a single field;
    // a fresh CreateState would lose the host and folder.
    CreateState next = launch->state;
    next.runtime = "codex";
    bar.change(next);
    EXPECT_FALSE(bar.chooser());
    EXPECT_EQ(launch->state.runtime, "codex");
    // Picking a runtime by hand also marks it to be remembered. The chooser closes with the
    // change, but lastChooser() still names it.
    EXPECT_TRUE(launch->rememberRuntime);
    EXPECT_EQ(bar.lastChooser(), "runtime");
}

TEST(SessionBar, ChipCommandsOfTheShellActionsOpenTheNextChooser) {
    for (const ShortcutID id : {ShortcutID::sessionNext, ShortcutID::sessionPrevious}) {
        // Each command gets a fixture and window of its own, so a chooser opened by the first
        // cannot make the second pass. The bar is not passed to the action, so the command has to
        // reach it by way of the store.
        LaunchFixture f;
        auto launch = openDraft(f);
        MemoryPreferences shellDefaults;
        ShellState shell{shellDefaults, [] { return Environment{}; }};
        QWidget window;
        auto* bar = new SessionBar(*f.store, launch, false, &window);
        window.resize(800, 100);
        window.show();
        ASSERT_TRUE(ShellActions::enabled(id, *f.store, shell));
        ShellActions::perform(id, *f.store, shell, 0);
        EXPECT_TRUE(bar->chooser().has_value()) << int(id);
    }
}

TEST(SessionBar, PreviewOverlayShowsTheRuntimeMenuUntilAChoice) {
    LaunchFixture f;
    // Either click must end the preview: the first pass picks the row already checked, which
    // leaves the runtime at claude, and the second picks the other row, which changes it to codex.
    for (const bool pickCurrent : {true, false}) {
        auto launch = openDraft(f);
        launch->state.runtime = "claude";
        launch->previewPopover = true;
        QWidget window;
        window.resize(800, 400);
        auto* bar = new SessionBar(*f.store, launch, false, &window);
        bar->setGeometry(20, 10, 700, 40);
        window.show();
        QWidget* overlay = bar->previewOverlay();
        ASSERT_TRUE(overlay);
        EXPECT_EQ(overlay->parentWidget(), &window);  // not clipped by the bar
        // The position is in window coordinates: with the bar at 20, 10 the menu starts 130 to the
        // right of its left edge and 36 below its top.
        EXPECT_EQ(overlay->pos(), QPoint(150, 46));
        EXPECT_EQ(overlay->width(), 210);
        const auto rows = overlay->findChildren<TMenuRow*>();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[0]->item().title.toStdString(), "Claude Code");
        EXPECT_TRUE(rows[0]->showsCheck());

        QTest::mouseClick(rows[pickCurrent ? 0 : 1], Qt::LeftButton);
        EXPECT_FALSE(launch->previewPopover);
        EXPECT_EQ(launch->state.runtime, pickCurrent ? "claude" : "codex");
        QCoreApplication::processEvents();
        // processEvents() can leave objects waiting in deleteLater(), so their delete events are
        // sent by hand before the overlay is expected to be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(bar->previewOverlay());
    }
}

// A bar at the window's bottom (the composer's) opens the menu above itself, whole.
TEST(SessionBar, PreviewOverlayNearTheBottomOpensUpwards) {
    LaunchFixture f;
    auto launch = openDraft(f);
    launch->previewPopover = true;
    QWidget window;
    window.resize(800, 400);
    auto* bar = new SessionBar(*f.store, launch, false, &window);
    bar->setGeometry(20, 350, 700, 40);
    window.show();
    QWidget* overlay = bar->previewOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->x(), 150);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height. With
    // the bar's top at 350 and a gap of 4, the menu's last row is 345.
    EXPECT_EQ(overlay->geometry().bottom(), 350 - 4 - 1);
    // The bar ends at 390 in a window 400 high, so there is no room below it. Opening upwards must
    // not push the menu's top out of the window either.
    EXPECT_GE(overlay->y(), 0);
}

}  // namespace
}  // namespace tolvane
