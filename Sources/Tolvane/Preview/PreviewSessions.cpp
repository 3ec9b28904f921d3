/*
 * Puts session launches into the store in chosen states and registers the screens that show them,
 * along with several sheets. There are two paths: freshSession registers a launch under the target
 * of the "planner" unit and opens that unit, while newDraft leaves a pending launch that belongs
 * to no unit. Screens for later states await one of these first and then edit the launch through
 * the pointer the store holds, so the edits must come after the await. The sheet screens need no
 * preparation and fall back to blank data when the store lacks the unit, pane or move they show.
 */
#include "Tolvane/Preview/PreviewSessions.h"

#include <QDateTime>

#include "Tolvane/Actions/HoldToQuit.h"
#include "Tolvane/Actions/ShortcutsSheet.h"
#include "Tolvane/Chat/ChatUnitMenu.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/Inbox/BringBackSheet.h"
#include "Tolvane/Model/Framework.h"
#include "Tolvane/Models/ModelPickers.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Preview/PreviewKit.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Sidebar/AdoptSheet.h"
#include "Tolvane/Sidebar/UnitTextSheet.h"
#include "Tolvane/Store/LaunchCommand.h"
#include "Tolvane/Store/PanelSelection.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow::PreviewSessions {

using namespace PreviewFixtures;
using namespace PreviewKit;

// The form repeats what the unit reports; a unit without a runtime or folder gets "claude" and
// "~/src/app".
CreateState freshForm(const std::string& host, const Unit& unit) {
    CreateState state;
    state.kind = "orchestrator";
    state.name = displayName(unit);
    state.host = host;
    state.runtime = unit.runtime.value_or("claude");
    state.cwd = unit.dir.value_or("~/src/app");
    return state;
}

CreateState draftForm(const TolvaneStore& store) {
    CreateState state;
    state.kind = "orchestrator";
    const auto hosts = store.hosts();
    // An empty store still gives a complete form, with "studio" as the host.
    state.host = hosts.empty() ? "studio" : hosts.front();
    state.runtime = "claude";
    state.cwd = "/workspace/project";
    return state;
}

namespace {

// Seconds since the epoch with milliseconds as the fraction: 1500 ms gives 1.5.
double wallNow() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

// The launch and the host are taken by value so that the coroutine keeps its own copies while it
// is suspended; the store is only referenced and must outlive the task.
QCoro::Task<void> loadRoster(TolvaneStore& store, std::shared_ptr<SessionLaunch> launch, std::string host) {
    auto [models, defaults] = co_await store.roster(std::move(host), false);
    launch->roster = std::move(models);
    launch->defaults = std::move(defaults);
}

// Runs the change only once newDraft has finished, so it can override anything the roster load
// filled in. The draft is read back from the store, which makes the edit act on the launch the
// window shows.
QCoro::Task<void> afterDraft(Context& c, std::function<void(SessionLaunch&)> change) {
    co_await newDraft(c.store, c.shell);
    if (const auto& draft = c.store.pendingSession()) change(*draft);
}

// A screen of the main window after a new draft was opened and changed.
Step draftScreen(std::function<void(Context&, SessionLaunch&)> change) {
    // This lambda is not a coroutine itself: it hands its captures to afterDraft as parameters,
    // which live in the task. The context is captured by reference and must outlive the task.
    return {[change](Context& c) { return afterDraft(c, [&c, change](SessionLaunch& launch) { change(c, launch); }); },
            makeRoot};
}

// The launch registered under the selected target, when there is one.
std::shared_ptr<SessionLaunch> selectedLaunch(TolvaneStore& store) {
    // The id of the open terminal is the same key freshSession uses in setSession, so this finds
    // its launch again. With no open terminal, or one without a launch, the result is null and
    // callers skip their edits.
    if (!store.terminal()) return nullptr;
    const auto found = store.sessions().find(store.terminal()->id());
    return found == store.sessions().end() ? nullptr : found->second;
}

QCoro::Task<void> runningSession(Context& c) {
    co_await freshSession(c.store, c.shell);
    if (const auto launch = selectedLaunch(c.store)) {
        // Replaces the runtime taken from the planner, so the screen shows a codex session
        // whatever the unit runs.
        launch->state.runtime = "codex";
        launch->markSubmitted();
    }
}

QCoro::Task<void> awaitingSession(Context& c) {
    co_await freshSession(c.store, c.shell);
    if (const auto launch = selectedLaunch(c.store)) {
        launch->markSubmitted();
        launch->awaitingSince = wallNow();
        launch->pendingText = "Review the project.";
    }
    // Must follow freshSession, which loads "transcript-empty" at its start; in the other order
    // the empty transcript would replace this one.
    transcriptFixture(c.store, "transcript-awaiting");
}

// Writes a failed result by hand, so no command has to run. The texts are built from the draft's
// own host: for "studio" the message reads "studio: all 4 slots are in use". The unused first
// parameter lets the function be passed to draftScreen.
void noCapacity(Context&, SessionLaunch& draft) {
    draft.text = "Review the project and suggest the next change.";
    draft.command = LaunchCommand::argv(draft.state, false).value_or(std::vector<std::string>{});
    Envelope failure;
    failure.schema = "tolvane/v1";
    failure.ok = false;
    failure.warnings = std::vector<CLIWarning>{};
    CLIError error;
    error.kind = "internal";
    error.code = "no_capacity";
    error.message = draft.state.host + ": all 4 slots are in use";
    error.hint = "each running session takes a slot, idle or not: raise the limit with `tolvane host set " +
                 draft.state.host + " --slots 8`, stop an idle unit, or try --host auto";
    failure.error = std::move(error);
    draft.failure = std::move(failure);
}

// Needs no roster and so nothing to await, unlike newDraft. The role is set on launch->state,
// because the launch was built from the local state and later changes to that would not reach it.
// Without lane roles, or with an unnamed first one, the role is empty.
void laneDraft(Context& c) {
    CreateState state;
    state.kind = "lane";
    state.host = firstHost(c.store);
    auto launch = std::make_shared<SessionLaunch>(state);
    const auto roles = laneRoles(c.store.framework());
    launch->state.role = roles.empty() ? "" : roles.front().name.value_or("");
    launch->laneOpen = true;
    c.store.setPendingSession(launch);
}

// Lets the sheets of a unit be built even when the store has no planner.
UnitPair plannerOrBlank(const TolvaneStore& store) {
    if (auto pair = unit(store, "planner")) return *pair;
    return {firstHost(store), Unit{}};
}

TSheet* unitText(Context& c, bool rename) {
    const auto [host, u] = plannerOrBlank(c.store);
    return new UnitTextSheet(host, u, rename, c.store);
}

// Looks at the first host only. A missing frame, a missing list and an empty list all leave a
// default pane, so front() is never called on an empty list.
TSheet* adopt(Context& c) {
    const std::string host = firstHost(c.store);
    OtherPane pane;
    const auto frame = c.store.frames().find(host);
    if (frame != c.store.frames().end() && frame->second.other && !frame->second.other->empty())
        pane = frame->second.other->front();
    return new AdoptSheet(host, pane, c.store);
}

// Uses the first frozen move in the order of the frames and stops there. The record is copied
// because value_or returns a temporary list that lives only as long as the loop. If no move is
// frozen, the sheet gets a blank record.
TSheet* bringBack(Context& c) {
    MoveRecord frozen;
    for (const auto& [host, frame] : c.store.frames()) {
        for (const MoveRecord& move : frame.moves.value_or(std::vector<MoveRecord>{})) {
            if (move.state == "frozen") {
                frozen = move;
                return new BringBackSheet(c.store, frozen, [] {});
            }
        }
    }
    return new BringBackSheet(c.store, frozen, [] {});
}

// The main window with the planner's unit menu open at its top trailing corner.
QWidget* unitMenu(Context& c) {
    auto* root = new RootView(c.store, c.shell);
    const auto pair = unit(c.store, "planner");
    // The menu needs both the open terminal and the unit's data; if either is missing, the plain
    // main window is shown.
    if (!c.store.terminal() || !pair) return root;
    auto* menu =
        new TMenu(ChatUnitMenu::items(*c.store.terminal(), pair->second, c.store, [] {}), std::nullopt, {}, root);
    menu->setFixedWidth(300);
    // Placed by the size hint, with 100 pixels left free at the right: a hint of 1180 puts the
    // left edge at 780.
    menu->move(root->sizeHint().width() - 300 - 100, 8);
    menu->raise();
    return root;
}

}  // namespace

QCoro::Task<void> freshSession(TolvaneStore& store, ShellState& shell) {
    transcriptFixture(store, "transcript-empty");
    const auto pair = unit(store, "planner");
    // Without a planner only the transcript has changed: no launch is registered and no terminal
    // is opened.
    if (!pair) co_return;
    const auto& [host, u] = *pair;
    const std::string name = displayName(u);
    auto launch = std::make_shared<SessionLaunch>(freshForm(host, u));
    co_await loadRoster(store, launch, host);
    // The display name serves as target and title here, and openTerminal gets the same host and
    // name below. They have to agree, or selectedLaunch would not find the launch.
    launch->target = TermTarget{.host = host, .target = name, .title = name};
    store.setSession(launch->target->id(), launch);
    editFrame(store, host, [&](HostStatus& frame) {
        if (!frame.units) return;
        for (Unit& each : *frame.units) {
            // There is no break after a match, so every unit of this host with the same display
            // name is made idle.
            if (displayName(each) != name) continue;
            each.activity = "idle";
            each.last_message.reset();
        }
    });
    store.openTerminal(host, name);
    shell.panel().select(unitRowID(*pair));
}

QCoro::Task<void> newDraft(TolvaneStore& store, ShellState& shell) {
    store.closeTerminal();
    auto launch = std::make_shared<SessionLaunch>(draftForm(store));
    // The roster is awaited before the launch becomes pending, so the store receives it with
    // models and defaults in place.
    co_await loadRoster(store, launch, launch->state.host);
    store.setPendingSession(launch);
    // Both setters are called only when the value would change.
    if (shell.panel().id()) shell.panel().setId(std::nullopt);
    if (!shell.terminalAutofocus()) shell.setTerminalAutofocus(true);
}

// Keys are names from the screen list and must match them exactly. Assigning to a key that is
// already present replaces its step.
void addSteps(std::map<std::string, Step, std::less<>>& s) {
    s["chat-empty"] = {[](Context& c) { return freshSession(c.store, c.shell); }, makeRoot};
    s["session-fresh"] = draftScreen([](Context&, SessionLaunch&) {});
    s["session-popover"] = draftScreen([](Context&, SessionLaunch& d) { d.previewPopover = true; });
    s["session-running"] = {runningSession, makeRoot};
    s["session-failure"] = draftScreen(noCapacity);
    s["session-draft-starting"] = draftScreen([](Context&, SessionLaunch& d) {
        d.pendingText = "Review the project.";
        d.busy = true;
        d.message = "Starting session…";
    });
    s["session-draft-awaiting"] = {awaitingSession, makeRoot};
    s["session-draft-palette"] = draftScreen([](Context& c, SessionLaunch&) {
        c.store.setPaletteQuery("host:");
        c.store.setPaletteOpen(true);
    });
    s["session-lane"] = root(laneDraft);
    s["send"] = {Prepare{}, [](Context& c) -> QWidget* { return unitText(c, false); }};
    s["rename"] = {Prepare{}, [](Context& c) -> QWidget* { return unitText(c, true); }};
    s["adopt"] = {Prepare{}, [](Context& c) -> QWidget* { return adopt(c); }};
    s["bring-back"] = {Prepare{}, [](Context& c) -> QWidget* { return bringBack(c); }};
    s["shortcuts"] = {Prepare{}, [](Context&) -> QWidget* { return new ShortcutsSheet(QString(), [] {}); }};
    s["shortcuts-chat"] = {
        Prepare{}, [](Context&) -> QWidget* { return new ShortcutsSheet(QStringLiteral("conversation"), [] {}); }};
    s["models-unit"] = {Prepare{}, [](Context& c) -> QWidget* {
                            const auto [host, u] = plannerOrBlank(c.store);
                            return new ModelPickers(c.store, host, u, [] {});
                        }};
    s["quit-hud"] = {Prepare{}, [](Context&) -> QWidget* {
                         auto* hud = new QuitHUD;
                         hud->setProgress(0.6);
                         return hud;
                     }};
    // The unit has to be opened in the prepare step, since unitMenu adds the menu only when a
    // terminal is open.
    s["unit-menu"] = {now([](Context& c) { openUnit(c.store, c.shell, "planner"); }), unitMenu};
}

}  // namespace tolvane::PreviewWindow::PreviewSessions
