/*
 * Renders preview screens from start to finish and checks the window, the snapshot, the trace file
 * and the store behind them. Most tests create a PreviewRun, call show() with a screen name,
 * require the status "passed", and then read run.app, run.shell or the Presented result. Screens
 * change the store as they are set up, so separate runs keep one screen's state out of the next.
 * Values handled in the background are awaited by processing events.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include "PreviewRun.h"
#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Chat/HistorySearchSheet.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/DesignSystem/Controls/TField.h"
#include "Tolvane/DesignSystem/Surfaces/Sheet.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Preview/PreviewHostScreens.h"
#include "Tolvane/Preview/PreviewSelection.h"
#include "Tolvane/Preview/PreviewWindow.h"
#include "Tolvane/Settings/ProvidersSettings.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/HistorySearch.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {
namespace {

// Replaces the standard preferences with ones held in memory, so the tests neither depend on the
// user's saved settings nor change them.
class GlobalDefaults : public ::testing::Environment {
public:
    void SetUp() override { Preferences::setStandard(std::make_unique<MemoryPreferences>()); }
};
// Registered while static objects are initialised, so SetUp runs ahead of the first test.
// GoogleTest takes ownership of the pointer and deletes it.
[[maybe_unused]] auto* const defaults = ::testing::AddGlobalTestEnvironment(new GlobalDefaults);

// Every screen shown in light and dark: PreviewScreenAuditTest.

TEST(PreviewRender, SettingsScreenIsSeven20WideAndTracesTheState) {
    PreviewRun run(Environment{{"TOLVANE_PREVIEW_TRACE", "1"}});
    Presented shown;
    ASSERT_EQ(run.show("settings-general", &shown), passed);
    EXPECT_FALSE(shown.titled);
    const QImage png(run.snapshot());
    // The image is measured in device pixels; dividing by its ratio gives the logical size. At a
    // ratio of 2, 1440 by 1120 pixels count as 720 by 560.
    EXPECT_EQ(png.size() / png.devicePixelRatio(), QSize(720, 560));
    // The trace file's path is derived from the snapshot's path, so it can be found once the
    // screen has been shown with tracing on.
    QFile file(QString::fromStdString(tracePath(run.snapshot().toStdString())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject trace = QJsonDocument::fromJson(file.readAll()).object();
    // An exact count, so a field added to the trace or taken from it must be matched here.
    EXPECT_EQ(trace.size(), 29);
    EXPECT_EQ(trace["screen"].toString(), QStringLiteral("settings-general"));
    // Outside a tour the step is -1. A missing key would read as 0, so this also shows that the
    // field was written.
    EXPECT_EQ(trace["tourStep"].toInt(), -1);
    EXPECT_EQ(trace["terminal"].toString(), QString());
    EXPECT_FALSE(trace["terminalMode"].toBool());
    EXPECT_EQ(trace["settingsTab"].toString(), QStringLiteral("General"));
    EXPECT_TRUE(trace["mockCalls"].isArray());
    EXPECT_GT(trace["mockCalls"].toArray().size(), 0);
}

TEST(PreviewRender, SettingsOfAnotherWidthFailWithItsWidth) {
    // One point over the expected width is enough to fail the run, and the message gives the width
    // that was found.
    PreviewRun run(Environment{{"TOLVANE_WIDTH", "721"}});
    EXPECT_EQ(run.show("settings-general"), failedChecks);
    ASSERT_FALSE(run.log.empty());
    EXPECT_EQ(run.log.back(),
              QStringLiteral("Tolvane preview settings-general: Settings is 721 pt wide, expected 720"));
}

TEST(PreviewRender, LayoutViolationsFailTheRun) {
    PreviewRun run;
    // Records a violation by hand, 300 against 200, so the run has one to report whatever the main
    // screen's own layout does.
    LayoutAssert::check(QStringLiteral("Row"), 300, 200);
    EXPECT_EQ(run.show("main"), failedChecks);
    ASSERT_EQ(run.log.size(), 2u);
    EXPECT_TRUE(run.log[1].startsWith(QStringLiteral("Tolvane preview main: layout violation: ")));
}

TEST(PreviewRender, AnUnwritableSnapshotIsNoSuccess) {
    PreviewRun run;
    const Screen* s = screen("main");
    // Presents and finishes the screen in two direct calls, because the test needs to pass a
    // snapshot path of its own.
    const Presented shown = present(*s, *run.context);
    std::vector<QString> log;
    const int status = finishScreen(shown, *s, *run.context, "/nonexistent-folder/shot.png",
                                    [&](const QString& l) { log.push_back(l); });
    // A failed write has its own status, distinct from failed checks, and the reason is the first
    // line logged.
    EXPECT_EQ(status, snapshotFailed);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.front().startsWith(QStringLiteral("Tolvane snapshot failed: ")));
}

TEST(PreviewRender, WindowScreensAreTitledAtTheirSizeClass) {
    PreviewRun run(Environment{{"TOLVANE_SIZE", "small"}});
    Presented shown;
    ASSERT_EQ(run.show("main", &shown), passed);
    EXPECT_TRUE(shown.titled);
    EXPECT_EQ(shown.window->windowTitle(), QStringLiteral("Tolvane"));
    // The "small" size class stands for 820 by 540 logical points, again after removing the device
    // pixel ratio.
    EXPECT_EQ(QImage(run.snapshot()).size() / QImage(run.snapshot()).devicePixelRatio(), QSize(820, 540));
}

TEST(PreviewRender, PagesTakeTheirContentHeight) {
    PreviewRun run;
    Presented shown;
    ASSERT_EQ(run.show("states", &shown), passed);
    EXPECT_FALSE(shown.requested);
    EXPECT_GE(shown.window->width(), 200);
    // With no size requested, the height follows from the width: the host is asked what it needs
    // at that width, and the answer is rounded up so that the last line is not cut off.
    EXPECT_EQ(shown.window->height(), static_cast<int>(std::ceil(shown.host->heightForWidth(shown.window->width()))));
}

TEST(PreviewRender, SheetsFitAloneOrSitOverTheMainView) {
    {
        PreviewRun run;
        Presented shown;
        ASSERT_EQ(run.show("checks", &shown), passed);
        EXPECT_GE(shown.window->width(), 200);
        EXPECT_GE(shown.window->height(), 640);
        EXPECT_TRUE(shown.host->inherits("tolvane::TSheet"));
    }
    {
        // Giving a width switches from the sheet alone to the sheet over the main view, so the
        // host is no longer the sheet itself. The height was not given and comes out as 600.
        PreviewRun run(Environment{{"TOLVANE_WIDTH", "900"}});
        Presented shown;
        ASSERT_EQ(run.show("checks", &shown), passed);
        EXPECT_EQ(shown.window->size(), QSize(900, 600));
        EXPECT_FALSE(shown.host->inherits("tolvane::TSheet"));
    }
}

TEST(PreviewRender, ScreensChangeTheStoreBeforeTheyShow) {
    PreviewRun run(Environment{{"TOLVANE_PREVIEW_TRACE", "1"}});
    ASSERT_EQ(run.show("search"), passed);
    EXPECT_EQ(run.shell->filterText(), "build");
    PreviewRun palette;
    ASSERT_EQ(palette.show("palette-query"), passed);
    EXPECT_TRUE(palette.app->store().paletteOpen());
    EXPECT_EQ(palette.app->store().paletteQuery(), "plan");
}

TEST(PreviewScreensSteps, SetupScreensSimulateTheirMissingCheck) {
    // The setup screens write this variable into the process environment, so its value is kept to
    // be restored after the loop.
    const QByteArray saved = qgetenv("TOLVANE_SETUP");
    for (const auto& [screen, simulated, step] :
         {std::tuple{"setup-python", "python", 1}, std::tuple{"setup-location", "app", 4}}) {
        // Cleared in each round; otherwise "python" from the first screen would still be set when
        // the second one starts.
        qunsetenv("TOLVANE_SETUP");
        PreviewRun run;
        ASSERT_EQ(run.show(screen), passed);
        EXPECT_EQ(qgetenv("TOLVANE_SETUP"), QByteArray(simulated)) << screen;
        EXPECT_EQ(run.app->store().onboarding(), step) << screen;
    }
    // An unset variable was read as a null array and is unset again, while one that was set, even
    // to an empty text, gets its value back.
    if (saved.isNull()) qunsetenv("TOLVANE_SETUP");
    else qputenv("TOLVANE_SETUP", saved);
}

TEST(PreviewScreensSteps, MachineProposalsShowAsACardAndInTheConversation) {
    PreviewRun card;
    ASSERT_EQ(card.show("host-approval"), passed);
    PreviewRun chat;
    ASSERT_EQ(chat.show("chat-host-approval"), passed);
    TolvaneStore& store = chat.app->store();
    const auto& decisions = store.frames().at(store.hosts().front()).decisions;
    // The list is optional, so its presence is checked along with its size before the first
    // decision is read.
    ASSERT_TRUE(decisions && decisions->size() == 1);
    const Decision& d = decisions->front();
    EXPECT_EQ(d.id, "d-012345abcdef");
    EXPECT_EQ(d.question, "Add box-b (ssh box-b)?");
    // Each level is optional in its own right; the chain is tested from the outside in before the
    // count of checks is read.
    ASSERT_TRUE(d.action && d.action->check && d.action->check->checks);
    EXPECT_EQ(d.action->check->checks->size(), 5u);
    EXPECT_EQ(d.action->kind, "host.add");
    ASSERT_TRUE(d.asker);
    EXPECT_EQ(d.asker->kind, "unit");
}

TEST(PreviewScreensSteps, ADragChecksWhatDroppingOnEachHostWouldDo) {
    PreviewRun run;
    ASSERT_EQ(run.show("main-drag"), passed);
    TolvaneStore& store = run.app->store();
    ASSERT_TRUE(store.drag());
    QElapsedTimer waited;
    waited.start();
    // The checks for the hosts arrive in the background, so events are processed until there is a
    // result. After 120 seconds the loop gives up and the assertion below reports the missing
    // entry.
    while (store.dropChecks().empty() && waited.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(store.dropChecks().count("box-a"), 1u);
    EXPECT_EQ(store.dropChecks().at("box-a").verdict, "warn");
    EXPECT_EQ(store.dropChecks().at("ci-linux").verdict, "fail");
}

TEST(PreviewScreensSteps, DeliveryStatesKeepOneDecisionAndSelectIt) {
    // Both screens show the same status and answer. What sets the confirming one apart is
    // delivery_pending, so that field is checked for it alone.
    for (const bool confirming : {false, true}) {
        PreviewRun run;
        ASSERT_EQ(run.show(confirming ? "decision-confirming" : "decision-unknown"), passed);
        TolvaneStore& store = run.app->store();
        const auto& decisions = store.frames().at(store.hosts().front()).decisions;
        ASSERT_TRUE(decisions && decisions->size() == 1);
        EXPECT_EQ(decisions->front().status, "delivery_unknown");
        EXPECT_EQ(decisions->front().answer, "Proceed once");
        if (confirming) {
            EXPECT_EQ(decisions->front().delivery_pending, true);
        }
        // The panel must have the decision itself selected, under an id made of the prefix and the
        // decision's own id.
        EXPECT_EQ(run.shell->panel().id(), "decision:" + decisions->front().id.value_or(""));
    }
}

TEST(PreviewScreensSteps, EmptyKeepsTheHostsWithNothingUnderThem) {
    PreviewRun run;
    // Counted before the screen is shown, because the screen then empties the store and the hosts
    // must survive that.
    const size_t hosts = run.app->store().hosts().size();
    ASSERT_EQ(run.show("empty"), passed);
    EXPECT_EQ(run.app->store().hosts().size(), hosts);
    EXPECT_TRUE(run.app->store().units().empty());
    for (const auto& [host, frame] : run.app->store().frames()) {
        // The decision list has to be present and empty; an absent list would mean that nothing is
        // known about the host.
        EXPECT_TRUE(frame.decisions && frame.decisions->empty()) << host;
        if (frame.capacity) {
            EXPECT_EQ(frame.capacity->used, 0);
        }
    }
}

TEST(PreviewScreensSteps, AttachmentLinesReachTheTrace) {
    PreviewRun run(Environment{{"TOLVANE_PREVIEW_TRACE", "1"}});
    ASSERT_EQ(run.show("chat-attach-range"), passed);
    QFile file(QString::fromStdString(tracePath(run.snapshot().toStdString())));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject trace = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonArray attachments = trace["chatAttachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    // The line range travels as text, first and last line joined by a colon, and the size is text
    // as well.
    EXPECT_EQ(attachments[0].toObject()["lines"].toString(), QStringLiteral("12:28"));
    EXPECT_EQ(attachments[0].toObject()["size"].toString(), QStringLiteral("2418"));
    EXPECT_EQ(trace["chatDraft"].toString(), QStringLiteral("Compare these files and explain the layout issue."));
}

TEST(PreviewScreensSteps, StopAndCloseRunTheCommandAndEditTheFrame) {
    for (const bool closing : {false, true}) {
        PreviewRun run(Environment{{"TOLVANE_PREVIEW_TRACE", "1"}});
        ASSERT_EQ(run.show(closing ? "close-toast" : "stop-toast"), passed);
        QFile file(QString::fromStdString(tracePath(run.snapshot().toStdString())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bool ran = false;
        // Each recorded call is an array of arguments, so the command word is searched for within
        // every call, and one hit is enough.
        for (const auto& call : QJsonDocument::fromJson(file.readAll()).object()["mockCalls"].toArray()) {
            ran = ran || call.toArray().contains(QString::fromLatin1(closing ? "close" : "stop"));
        }
        EXPECT_TRUE(ran);
        const auto pair = PreviewFixtures::unit(run.app->store(), "planner");
        if (closing) {
            // Either outcome counts as closed: the lookup finds no unit at all, or it returns one
            // with another name.
            EXPECT_TRUE(!pair || pair->second.name != "planner");
        } else {
            ASSERT_TRUE(pair);
            EXPECT_EQ(pair->second.activity, "stopped");
        }
    }
}

TEST(PreviewScreensSteps, QueueManyRepeatsTheThreeTexts) {
    PreviewRun run;
    ASSERT_EQ(run.show("chat-queue-many"), passed);
    auto* chat = dynamic_cast<ChatSession*>(run.app->store().chat().get());
    ASSERT_TRUE(chat && chat->queueOverride() && chat->queueOverride()->messages);
    const auto& messages = *chat->queueOverride()->messages;
    ASSERT_EQ(messages.size(), 20u);
    // Three texts are repeated in turn, so index 3 has the text of index 0. The ids count from 1,
    // which makes index 19 "queued-20".
    EXPECT_EQ(messages[3].text, messages[0].text);
    EXPECT_EQ(messages[19].id, "queued-20");
    EXPECT_EQ(chat->draft(), "Then review the remaining changes.");
}

TEST(PreviewScreensSteps, SlashScreensHoldThePopupOverTheFreshPlanner) {
    struct Case {
        const char* member;
        const char* draft;
    };
    // The member is the end of the screen name and also the value expected in commandPreview();
    // the draft is what has been typed when the popup shows.
    static constexpr Case cases[] = {{"empty", "/"},   {"filtered", "/rvch"}, {"long", "/"},    {"terminal", "/model"},
                                     {"failure", "/"}, {"loading", "/"},      {"hint", "/rvch"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        PreviewRun run;
        ASSERT_EQ(run.show(std::string("chat-slash-") + c.member), passed);
        TolvaneStore& store = run.app->store();
        EXPECT_EQ(store.commandPreview(), std::optional<std::string>(c.member));
        ASSERT_TRUE(store.terminal());
        EXPECT_EQ(store.terminal()->target, "planner");
        // The terminal must belong to a session known to the store, not merely name the planner as
        // its target.
        EXPECT_TRUE(store.sessions().contains(store.terminal()->id()));
        auto* chat = dynamic_cast<ChatSession*>(store.chat().get());
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->draft(), c.draft);
    }
}

TEST(PreviewScreensSteps, HistorySearchScreensShowTheSheetOverTheirSearch) {
    struct Case {
        const char* member;
        bool searches;
    };
    // The loading screen is the one that stays in progress, so its search is never run and the
    // sheet keeps waiting.
    static constexpr Case cases[] = {
        {"results", true}, {"empty", true}, {"loading", false}, {"error", true}, {"indexing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        PreviewRun run;
        Presented shown;
        ASSERT_EQ(run.show(std::string("history-search-") + c.member, &shown), passed);
        auto* sheet = shown.host->findChild<HistorySearchSheet*>();
        // findChild() looks below an object and not at the object itself, so a host that is the
        // sheet needs this second look.
        if (!sheet) sheet = qobject_cast<HistorySearchSheet*>(shown.host);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->field()->text(), QStringLiteral("retry"));
        const HistorySearch& search = run.app->store().historySearch();
        EXPECT_EQ(search.loading(), !c.searches);
        EXPECT_EQ(search.searched(), c.searches);
        auto* mock = dynamic_cast<MockCLI*>(run.app->store().cli().get());
        ASSERT_NE(mock, nullptr);
        const auto calls = mock->calls();
        const bool ran = std::ranges::any_of(calls, [](const auto& call) { return call.front() == "search"; });
        EXPECT_EQ(ran, c.searches);
        // The fixture name is copied out inside the callback, which is where the mock gives access
        // to its state.
        const std::string fixture = mock->withState([](MockCLI::State& s) { return s.searchFixture; });
        // "loading" and "results" keep the plain "search" fixture, and the others add their
        // member: "error" reads "search-error".
        EXPECT_EQ(fixture, !c.searches                          ? "search"
                           : std::string(c.member) == "results" ? "search"
                                                                : "search-" + std::string(c.member));
    }
}

TEST(PreviewScreensSteps, SentAttachmentsAppearOnceTheConversationChanges) {
    PreviewRun run;
    ASSERT_EQ(run.show("chat-attach-sent"), passed);
    auto* chat = dynamic_cast<ChatSession*>(run.app->store().chat().get());
    ASSERT_NE(chat, nullptr);
    TranscriptEvent other;
    other.id = "later";
    other.kind = "assistant";
    // A new event makes the conversation change, which is what brings the sent attachment in.
    // Applying the same event again checks that a repeat does not remove it.
    chat->history().apply({other}, false);
    chat->history().apply({other}, false);
    EXPECT_TRUE(chat->history().index("attachment-example"));
    EXPECT_TRUE(chat->draft().empty());
    EXPECT_TRUE(chat->draftAttachments().empty());
}

TEST(PreviewScreensSteps, DraftsAndFreshSessionsAreBuiltAsTheLaunchFormHasThem) {
    PreviewRun failure;
    ASSERT_EQ(failure.show("session-failure"), passed);
    const auto& draft = failure.app->store().pendingSession();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->state.kind, "orchestrator");
    EXPECT_EQ(draft->state.cwd, "/workspace/project");
    EXPECT_EQ(draft->state.host, failure.app->store().hosts().front());
    ASSERT_TRUE(draft->failure && draft->failure->error);
    EXPECT_EQ(draft->failure->error->code, "no_capacity");
    // The message is built from the draft's own host, so the test follows whichever host comes
    // first in the store.
    EXPECT_EQ(draft->failure->error->message, draft->state.host + ": all 4 slots are in use");
    EXPECT_FALSE(draft->command.empty());
    EXPECT_TRUE(failure.shell->terminalAutofocus());

    PreviewRun running;
    ASSERT_EQ(running.show("session-running"), passed);
    TolvaneStore& store = running.app->store();
    ASSERT_TRUE(store.terminal());
    const auto launch = store.sessions().at(store.terminal()->id());
    EXPECT_EQ(launch->state.runtime, "codex");
    EXPECT_TRUE(launch->submitted);
    // A session already running is shown as a unit, so the panel id names the host and the target
    // in that order.
    EXPECT_EQ(running.shell->panel().id(), "unit:" + store.terminal()->host + ":" + store.terminal()->target);

    PreviewRun lane;
    ASSERT_EQ(lane.show("session-lane"), passed);
    ASSERT_TRUE(lane.app->store().pendingSession());
    EXPECT_EQ(lane.app->store().pendingSession()->state.kind, "lane");
    EXPECT_TRUE(lane.app->store().pendingSession()->laneOpen);
}

// A sheet shown alone is the host itself, while one over the main view sits somewhere below the
// window. Returns nullptr when there is neither, so callers assert on it.
TSheet* shownSheet(const Presented& shown) {
    if (auto* sheet = qobject_cast<TSheet*>(shown.host)) return sheet;
    return shown.window->findChild<TSheet*>();
}

TEST(PreviewScreensSteps, UnitAndPaneSheetsShowThePlannerAndTheFirstPane) {
    PreviewRun run;
    Presented shown;
    ASSERT_EQ(run.show("rename", &shown), passed);
    auto* sheet = shownSheet(shown);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("Rename planner"));
    PreviewRun adopt;
    // The same Presented is filled again by the second run, so the sheet has to be looked up anew
    // before its title is read.
    ASSERT_EQ(adopt.show("adopt", &shown), passed);
    sheet = shownSheet(shown);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->title().startsWith(QStringLiteral("Adopt ")));
}

// The provider pane of a fixture: the fixture's list replaces what `providers ls` gave, and a
// failed fixture shows its failure with the test command.
TEST(PreviewScreensSteps, ProviderFixturesReplaceTheLoadedList) {
    struct Case {
        const char* screen;
        size_t providers;
        bool failed;
        size_t models;
    };
    for (const Case c : {Case{"providers-empty", 0, false, 0}, Case{"providers-configured", 1, false, 0},
                         Case{"providers-test-failed", 1, true, 0}, Case{"providers-models-loaded", 1, false, 3}}) {
        SCOPED_TRACE(c.screen);
        PreviewRun run;
        Presented shown;
        ASSERT_EQ(run.show(c.screen, &shown), passed);
        auto* pane = shown.window->findChild<ProvidersSettings*>();
        ASSERT_TRUE(pane);
        // The pane loads its list through the event loop; these rounds let queued work finish, so
        // that a late result could not replace the fixture after the check.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(pane->providers().size(), c.providers);
        EXPECT_EQ(pane->failure().has_value(), c.failed);
        if (c.failed) {
            EXPECT_EQ(pane->command(), QStringLiteral("tolvane providers test endpoint"));
        }
        if (c.providers) {
            // A provider without a model list counts as having none, which lets one comparison
            // serve all rows. The size assertion above makes index 0 valid.
            EXPECT_EQ(pane->providers()[0].models.value_or(std::vector<ModelEntry>{}).size(), c.models);
        }
    }
}

// Both runtimes of "box-a" take the state of their member's fixture; the permission screens
// open on the first host, or the first one on "unattended", at that host's own mode.
TEST(PreviewScreensSteps, SignInStatesAndPermissionHosts) {
    // The member serves both as the end of the screen name and as the state expected from each
    // runtime.
    for (const std::string member : {"waiting", "failed"}) {
        PreviewRun run;
        ASSERT_EQ(run.show("sign-in-" + member), passed);
        for (const char* runtime : {"claude", "codex"}) {
            const auto& state = run.app->store().runtimeSignIn("box-a", runtime)->snapshot();
            ASSERT_TRUE(state) << runtime;
            EXPECT_EQ(state->state, member);
            EXPECT_EQ(state->runtime, runtime);
        }
    }
    PreviewRun run;
    const TolvaneStore& store = run.app->store();
    EXPECT_EQ(PreviewHostScreens::permissionHost(store, false), store.hosts().front());
    const std::string unattended = PreviewHostScreens::permissionHost(store, true);
    ASSERT_TRUE(store.permissions(unattended));
    EXPECT_EQ(store.permissions(unattended)->mode, "unattended");
    // The proposed mode starts at the host's present one, so mode and previous agree until
    // something else is chosen.
    const PermissionChange change = PreviewHostScreens::permissionChange(store, unattended);
    EXPECT_EQ(change.mode, PermissionMode::unattended);
    EXPECT_EQ(change.previous, "unattended");
    EXPECT_EQ(change.apply, "next-restart");
    // A host the store does not know has no mode to start from, and the change falls back to
    // asking.
    EXPECT_EQ(PreviewHostScreens::permissionChange(store, "nowhere").mode, PermissionMode::ask);
}

}  // namespace
}  // namespace tolvane::PreviewWindow
