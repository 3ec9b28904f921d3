/*
 * Maps screen names to steps. A step pairs a prepare, which puts state into the store, the shell
 * or shared singletons, with a make, which builds the widget from what the prepare left behind.
 * The constant names live in one table built on first use, while names made of a prefix and a
 * member are resolved on demand by familyStep. A prepare has to finish before its make is called,
 * because makes such as those of the checks sheet and the usage popover read the store as they
 * build. The stored lambdas run long after the table is built, so they capture by value and get
 * the Context as an argument.
 */
#include "Tolvane/Preview/PreviewSteps.h"

#include <QTimer>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/DesignSystem/Environment/TPreviewState.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Preview/PreviewFixtureViews.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Preview/PreviewHostScreens.h"
#include "Tolvane/Preview/PreviewKit.h"
#include "Tolvane/Preview/PreviewSessions.h"
#include "Tolvane/Setup/GuidedTour.h"
#include "Tolvane/Shell/ChecksSheet.h"
#include "Tolvane/Shell/Placeholders.h"
#include "Tolvane/Shell/RootView.h"
#include "Tolvane/Shell/UsageIndicator.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {

using namespace PreviewFixtures;
using namespace PreviewKit;

namespace {

// The function is taken by value so the coroutine frame owns it, while the context must outlive
// the task. There is no co_await in the body, so the change is complete before an awaiting caller
// goes on.
QCoro::Task<void> runNow(std::function<void(Context&)> change, Context& context) {
    change(context);
    co_return;
}

// The tab name is copied into the closure, since the step outlives this call by sitting in the
// static table.
Step settingsTab(std::string tab) {
    return {now([tab](Context& c) { c.store.setSettingsTab(tab); }), makeSettings};
}

// Points "planner" at the synthetic project, opens the explorer and the unit.
void explorer(Context& c, bool terminal) {
    const auto pair = unit(c.store, "planner");
    // Without a "planner" unit nothing at all is changed: no tree, no open explorer, no selection.
    if (!pair) return;
    const std::string folder = explorerTree(c.env);
    editFrame(c.store, pair->first, [&](HostStatus& frame) {
        // A frame's units are optional, so a host that has not reported any is left as it is.
        if (!frame.units) return;
        for (Unit& u : *frame.units) {
            if (u.name == pair->second.name) u.dir = folder;
        }
    });
    // The folder is already in the frame at this point, so whatever opening the unit reads from it
    // points at the synthetic tree. The terminal mode comes last because modes are kept by
    // terminal id, and it is openUnit that chooses the terminal.
    c.store.setExplorerOpen(true);
    openUnit(c.store, c.shell, "planner");
    terminalMode(c, terminal);
}

// Files a transfer state under the id of the open terminal, so a unit must have been opened first.
// With no terminal the call does nothing.
void transfer(Context& c, FileTransfer state) {
    if (!c.store.terminal()) return;
    // A copy is edited and handed back through the setter. Transfers of other terminals are kept,
    // and an earlier one of this terminal is replaced.
    auto transfers = c.store.fileTransfers();
    transfers[c.store.terminal()->id()] = std::move(state);
    c.store.setFileTransfers(std::move(transfers));
}

// Keeps only a copy of the first host's first decision, in a delivery state, and selects it.
void deliveryState(Context& c, bool confirming) {
    const auto hosts = c.store.hosts();
    if (hosts.empty()) return;
    // Stays empty unless the edit below finds a decision, which is how the code after it knows
    // whether there is anything to select.
    std::optional<std::string> id;
    editFrame(c.store, hosts.front(), [&](HostStatus& frame) {
        if (!frame.decisions || frame.decisions->empty()) return;
        // Copied out before the list is replaced further down, because the assignment destroys the
        // original. With decisions "7" and "8", the frame ends up holding "7" alone and the
        // selection becomes "decision:7".
        Decision d = frame.decisions->front();
        // Both screens use this status and the same answer. The pending flag below is the one
        // difference between the unknown and the confirming look.
        d.status = "delivery_unknown";
        d.answer = "Proceed once";
        if (confirming) d.delivery_pending = true;
        // A decision without an id still counts as found; its selection key is then "decision:"
        // with nothing after it.
        id = d.id.value_or("");
        frame.decisions = std::vector<Decision>{d};
    });
    if (id) c.shell.panel().select("decision:" + *id);
}

// Sets the page and gives the panel an id made from the same page value, so the two cannot name
// different pages.
void showPage(Context& c, SidebarPage page) {
    c.shell.setPage(page);
    c.shell.panel().setId("page:" + std::string(rawValue(page)));
}

// Long unit names on every host, the first unit of "box-a" selected and the explorer open.
void longNames(Context& c) {
    const std::string folder = explorerTree(c.env);
    for (const std::string& host : c.store.hosts()) {
        editFrame(c.store, host, [&](HostStatus& frame) {
            if (!frame.units) return;
            // The old-to-new map is completed before any unit is touched, because parents refer to
            // units by their old names. In one pass, a child that came after its parent would look
            // for a name that is already gone.
            std::map<std::string, std::string> renamed;
            for (const Unit& u : *frame.units)
                renamed[displayName(u)] = displayName(u) + "-long-session-name-validation";
            for (Unit& u : *frame.units) {
                // A child of "planner" gets "planner-long-session-name-validation" as its parent.
                // A parent that is not among this host's units has no entry, and the link is
                // dropped instead of pointing at nothing.
                const auto parent = u.parent ? renamed.find(*u.parent) : renamed.end();
                u.parent = parent != renamed.end() ? std::optional(parent->second) : std::nullopt;
                u.name = renamed[displayName(u)];
                u.dir = folder;
            }
        });
    }
    // Looked up after the renaming, so the activation key is built from the unit as it now stands.
    // A host "box-a" that is absent or has no units leaves the selection alone.
    const auto frame = c.store.frames().find("box-a");
    if (frame != c.store.frames().end() && frame->second.units && !frame->second.units->empty()) {
        c.shell.activate("unit:box-a:" + displayName(frame->second.units->front()), c.store, false);
    }
    c.store.setExplorerOpen(true);
}

Toast toast(std::string message, std::optional<std::string> hint, std::optional<std::string> command, bool error) {
    Toast t;
    t.message = std::move(message);
    t.hint = std::move(hint);
    t.command = std::move(command);
    t.error = error;
    // Error toasts alone get an action. The callback is empty, so the Retry button can be drawn
    // and pressed without starting any work.
    if (error) {
        t.retry = [] {};
        t.retryLabel = "Retry";
    }
    return t;
}

// Asks the CLI for the doctor report and stores its checks. A reply without data, one that does
// not decode and a report without checks all end as an empty list, so the sheet is still built.
QCoro::Task<void> doctorChecks(Context& c) {
    std::vector<std::string> words{"doctor"};
    const Envelope reply = co_await c.store.cli()->run(std::move(words));
    std::vector<Check> checks;
    if (reply.data) {
        if (auto report = reply.data->decode<CheckReport>()) checks = report->checks.value_or(std::vector<Check>{});
    }
    // Runs on every path, so checks from an earlier state of the store are replaced even when the
    // reply was unusable.
    c.store.setDoctorChecks(std::move(checks));
}

// The usage reply of a one-word fixture command goes into the frame of "studio".
QCoro::Task<void> usageFixture(std::string command, Context& c) {
    // The command was passed by value, so it lives in the coroutine frame and does not depend on
    // the caller's string across the suspension below.
    std::vector<std::string> words{command};
    const Envelope reply = co_await c.store.cli()->run(std::move(words));
    // An unusable or empty reply leaves the frame as it was, so the popover shows whatever usage
    // the host already had.
    if (!reply.data) co_return;
    const auto usage = reply.data->decode<UsageData>();
    if (!usage || !usage->hosts || usage->hosts->empty()) co_return;
    // Just the first host of the reply is used, whatever its name, and it is filed under "studio".
    // The usage of other hosts stays in place.
    editFrame(c.store, "studio", [&](HostStatus& frame) { frame.usage = usage->hosts->front(); });
}

QWidget* makeUsage(Context& c) {
    // Host order, not map order, so snapshots are the same on every run.
    std::vector<HostUsage> usage;
    for (const std::string& host : c.store.hosts()) {
        const auto it = c.store.frames().find(host);
        // A host with no frame or no usage is skipped, so the popover may list fewer hosts than
        // the store has.
        if (it != c.store.frames().end() && it->second.usage) usage.push_back(*it->second.usage);
    }
    // The time comes from the store's clock, not the system's, so the popover agrees with the rest
    // of the store about what "now" is.
    return makeUsagePopover(usage, c.store.clock().now());
}

// For pages that need no state. The empty Prepare is tested before it is awaited when the screen
// runs, and the make drops the context it is given.
Step page(QWidget* (*make)()) {
    return {Prepare{}, [make](Context&) { return make(); }};
}

// The table is built once, on the first call, and building it runs none of the prepares. The
// transparent comparator allows lookup by string_view without making a string first.
const std::map<std::string, Step, std::less<>>& table() {
    static const std::map<std::string, Step, std::less<>> steps = [] {
        std::map<std::string, Step, std::less<>> s;
        s["chat-find-context"] = root([](Context& c) {
            // There may be no conversation yet, in which case the query is skipped and the rest of
            // the step still runs.
            if (auto* session = chat(c.store)) session->find().setQuery("retry");
            c.store.openHistoryHit(HistoryHit{.host = "studio",
                                              .unit = "build-auth",
                                              .session_id = "synthetic-session",
                                              .event_id = "event-115",
                                              .snippet = "Updated the retry boundary."});
            // Marks the unit as working after the hit is open, so the screen combines an old event
            // in view with a conversation that is still live. The loop stops at the first match.
            editFrame(c.store, "studio", [](HostStatus& frame) {
                if (!frame.units) return;
                for (Unit& u : *frame.units) {
                    if (displayName(u) != "build-auth") continue;
                    u.activity = "working";
                    break;
                }
            });
            // The session is asked for again instead of keeping the earlier pointer, which would
            // dangle if opening the hit put another session in its place.
            if (auto* session = chat(c.store)) session->setDraft("Keep the live conversation draft.");
        });
        // The name matters beyond this table: the view walk runs its source list checks on
        // "sidebar-narrow" alone, and the long names are what put those checks to the test.
        s["sidebar-narrow"] = root(longNames);
        s["chat-browsing"] = {now([](Context& c) {
                                  // The anchor is in the store before the unit is opened, so it is
                                  // there from the moment the conversation appears.
                                  c.store.setChatPreviewAnchor("event-114");
                                  openUnit(c.store, c.shell, "build-auth");
                              }),
                              [](Context& c) -> QWidget* { return new ChatBrowsingPreview(c.store, c.shell); }};
        s["chat-long"] = root([](Context& c) {
            // The fixture is chosen before the unit is opened, so the opening conversation can
            // already draw on it. The dialog and error screens below keep the same order.
            transcriptFixture(c.store, "transcript-long");
            openUnit(c.store, c.shell, "build-auth");
        });
        s["chat-diff"] = root([](Context& c) {
            c.store.setChatPreviewExpanded(true);
            c.store.setChatPreviewAnchor("event-116");
            openUnit(c.store, c.shell, "build-auth");
        });
        s["chat-dialog"] = openedUnit("review-api");
        s["chat-dialog-many"] = root([](Context& c) {
            dialogFixture(c.store, "dialog-many");
            openUnit(c.store, c.shell, "review-api");
        });
        s["chat-dialog-terminal"] = root([](Context& c) {
            dialogFixture(c.store, "dialog-terminal");
            openUnit(c.store, c.shell, "review-api");
        });
        s["chat-error"] = root([](Context& c) {
            transcriptFixture(c.store, "transcript-error");
            openUnit(c.store, c.shell, "build-auth");
        });
        s["chat-working"] = openedUnit("planner", [](Context& c) {
            transcriptFixture(c.store, "transcript-working");
            if (auto* session = chat(c.store))
                session->setDraft("Summarize the retry change and the remaining tradeoffs.");
        });
        s["chat-terminal"] = openedUnit("planner", [](Context& c) { terminalMode(c, true); });
        s["main"] = root();
        s["decisions"] = root([](Context& c) {
            const auto decisions = c.store.decisions();
            // Picks the second decision, which takes at least two of them and an id on that one.
            // Otherwise the current selection stays.
            if (decisions.size() >= 2 && decisions[1].second.id)
                c.shell.panel().select("decision:" + *decisions[1].second.id);
        });
        s["decision-unknown"] = root([](Context& c) { deliveryState(c, false); });
        s["decision-confirming"] = root([](Context& c) { deliveryState(c, true); });
        s["main-numbers"] = root([](Context& c) { c.store.setShowNumbers(true); });
        s["main-stale"] = root([](Context& c) { c.store.setFeedUp(false); });
        s["main-evacuate"] = root([](Context& c) { c.store.setEvacuateOffer("Battery at 15% or less"); });
        // Starts a drag that is never dropped, which leaves the window in its mid-drag look. The
        // source is the host and the unit's display name.
        s["main-drag"] = root([](Context& c) {
            if (const auto pair = unit(c.store, "build-auth"))
                c.store.beginDrag(MoveSource{pair->first, displayName(pair->second)});
        });
        s["search"] = root([](Context& c) { c.shell.setFilterText("build"); });
        // Has the same step as "main"; nothing in this table tells the two screens apart.
        s["main-selected"] = root();
        s["moves"] = root([](Context& c) { showPage(c, SidebarPage::moves); });
        s["history"] = root([](Context& c) { showPage(c, SidebarPage::history); });
        s["empty"] = root([](Context& c) { clearUnits(c.store); });
        s["moves-empty"] = root([](Context& c) {
            // The list is set to present but empty, which is not the same value as an absent
            // optional. The history screen below does likewise.
            editFrames(c.store, [](const std::string&, HostStatus& f) { f.moves = std::vector<MoveRecord>{}; });
            showPage(c, SidebarPage::moves);
        });
        s["history-empty"] = root([](Context& c) {
            editFrames(c.store, [](const std::string&, HostStatus& f) { f.history = std::vector<HistoryEntry>{}; });
            showPage(c, SidebarPage::history);
        });
        s["search-empty"] = root([](Context& c) { c.shell.setFilterText("qzx-no-matches"); });
        // Waiting shows up in three places of a frame: the decisions, the blocked units and the
        // blocked other panes. Clearing the decisions alone would leave blocked entries behind.
        s["all-clear"] = root([](Context& c) {
            editFrames(c.store, [](const std::string&, HostStatus& f) {
                f.decisions = std::vector<Decision>{};
                if (f.units) {
                    for (Unit& u : *f.units) u.blocked.reset();
                }
                if (f.other) {
                    for (OtherPane& p : *f.other) p.blocked.reset();
                }
            });
        });
        // Both steps are fetched and dereferenced while the table is being built, so the "toast:"
        // family has to keep these two members.
        s["stop-toast"] = *chatFamilyStep("toast:", "stop-toast");
        s["close-toast"] = *chatFamilyStep("toast:", "close-toast");
        s["palette-stop"] = openedUnit("planner", [](Context& c) {
            // The query goes in before the palette opens, so it opens already filtered. The other
            // palette rows do the same.
            c.store.setPaletteQuery("stop");
            c.store.setPaletteOpen(true);
        });
        s["toast"] = root([](Context& c) { c.store.setToast(toast("Restarted planner", {}, {}, false)); });
        s["toast-error"] = root([](Context& c) {
            c.store.setToast(toast("Move failed at verify", "Destination unreachable. Still on box-a, work intact.",
                                   "tolvane move resume mv-frozen", true));
        });
        // The setup screen shows the store's step; two screens also simulate a missing check
        // through the environment, which the setup model reads when the screen makes it.
        for (const auto& [name, step] : std::map<std::string, int>{{"setup-python", 1},
                                                                   {"setup-location", 4},
                                                                   {"setup-cli", 1},
                                                                   {"setup-update", 2},
                                                                   {"setup-tmux", 3},
                                                                   {"setup-init", 4}}) {
            // Screens that share a step number differ by this value: "setup-python" and
            // "setup-cli" are both step 1, but the first also simulates "python". The pointers
            // refer to string literals, so the lambda can keep them after the loop has ended.
            const char* simulated = name == "setup-python" ? "python" : name == "setup-location" ? "app" : nullptr;
            s[name] = root([step, simulated](Context& c) {
                // This changes the environment of the whole process and is not undone, which works
                // because a preview process shows one screen. For the other setup screens the
                // variable is not touched.
                if (simulated) qputenv("TOLVANE_SETUP", simulated);
                c.store.setOnboarding(step);
            });
        }
        for (const auto& [name, stop] : std::map<std::string, int>{{"tour-sidebar", 0},
                                                                   {"tour-new", 1},
                                                                   {"tour-palette", 2},
                                                                   {"tour-terminal", 3},
                                                                   {"tour-details", 4}}) {
            s[name] = root([stop](Context& c) {
                // The units are cleared first, so these stops are shown over a window without
                // units.
                clearUnits(c.store);
                GuidedTour::shared().start(c.store, stop);
            });
        }
        // Uses stop 3 like "tour-terminal", but keeps the units, because here the stop is shown
        // over the open terminal of "planner".
        s["tour-live-terminal"] = openedUnit("planner", [](Context& c) {
            terminalMode(c, true);
            GuidedTour::shared().start(c.store, 3);
        });
        // Stop 5 is shown over the settings content instead of the main window, so this row names
        // its own make.
        s["tour-appearance"] = {now([](Context& c) {
                                    clearUnits(c.store);
                                    GuidedTour::shared().start(c.store, 5);
                                }),
                                makeSettings};
        s["tour-invitation"] = root([](Context& c) {
            clearUnits(c.store);
            // Sets the invitation without starting the tour, so no stop is active.
            GuidedTour::shared().setInvitation(true);
        });
        s["other-terminals"] = root([](Context& c) {
            // The set is copied, extended and handed back, which keeps groups that were already
            // open. "box-a" is added before one of its panes is activated.
            auto panes = c.shell.openPanes();
            panes.insert("box-a");
            c.shell.setOpenPanes(std::move(panes));
            c.shell.activate("pane:box-a:default:%0", c.store, false);
        });
        s["terminal"] = openedUnit("planner", [](Context& c) { terminalMode(c, true); });
        s["terminal-explorer"] = root([](Context& c) { explorer(c, true); });
        s["chat-explorer"] = root([](Context& c) {
            explorer(c, false);
            if (auto* session = chat(c.store)) {
                session->setDraft("Review this design.");
                DraftAttachment a;
                // A fresh id on each run, so the attachment id in the trace differs between runs
                // and is no use for comparing them.
                a.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
                a.path = "/example/docs/design.md";
                a.name = "design.md";
                // Fixed along with the path and name, and the file is not read. No line range is
                // set, so the trace gives "2418" as the size and an empty "lines".
                a.size = 2418;
                a.kind = "file";
                session->setDraftAttachments({a});
            }
        });
        s["explorer-drop"] = root([](Context& c) {
            explorer(c, false);
            // The hover names the terminal under the dragged files. If the explorer step found no
            // unit and no terminal is open, the hover is cleared.
            c.store.setFileDropHover(c.store.terminal() ? std::optional(c.store.terminal()->id()) : std::nullopt);
        });
        s["explorer-upload"] = root([](Context& c) {
            explorer(c, false);
            transfer(c, {"Uploading 2 items to box-a…", true, {}, {}, false, "Copy command"});
        });
        s["explorer-failure"] = root([](Context& c) {
            explorer(c, false);
            transfer(c, {"Host unavailable", false, "Reconnect the host, then drop the files again.",
                         "tolvane upload /example/docs /example/src --host box-a --json", true, "Copy command"});
        });
        s["sidebar-hidden"] = root([](Context& c) {
            c.shell.setColumns(NavigationSplitViewVisibility::detailOnly);
            openUnit(c.store, c.shell, "planner");
        });
        s["terminal-ended"] = openedUnit("planner", [](Context& c) { c.store.setTermEnded(true); });
        s["palette"] = root([](Context& c) { c.store.setPaletteOpen(true); });
        for (const auto& [name, query] : std::map<std::string, std::string>{
                 {"palette-query", "plan"}, {"palette-empty", "qzx"}, {"palette-themes", "Theme:"}}) {
            // The query is captured by copy because the map it comes from is a temporary that ends
            // with the loop.
            s[name] = root([query](Context& c) {
                c.store.setPaletteQuery(query);
                c.store.setPaletteOpen(true);
            });
        }
        s["palette-chat"] = openedUnit("build-auth", [](Context& c) {
            c.store.setPaletteQuery("conversation");
            c.store.setPaletteOpen(true);
        });
        // The prepare waits for the CLI reply and the make then reads the stored checks, so the
        // sheet gets its rows as it is constructed.
        s["checks"] = {[](Context& c) { return doctorChecks(c); },
                       [](Context& c) -> QWidget* { return new ChecksSheet(c.store.doctorChecks(), c.store); }};
        // Shares its step with "settings-general"; the two names lead to the same content.
        s["settings-self-test"] = settingsTab("General");
        s["settings-general"] = settingsTab("General");
        s["settings-appearance"] = settingsTab("Appearance");
        s["settings-appearance-sync"] = {now([](Context& c) {
                                             c.store.setSettingsTab("Appearance");
                                             ThemeState::shared().choose(ThemeState::sync);
                                         }),
                                         makeSettings};
        s["settings-hosts"] = settingsTab("Hosts");
        s["settings-defaults"] = settingsTab("Defaults");
        s["settings-overrides"] = {now([](Context& c) {
                                       c.store.setSettingsTab("Defaults");
                                       // The overrides are shown for one host, so the first one is
                                       // chosen here; without this the screen would differ from
                                       // "settings-defaults" in name only.
                                       c.store.setSettingsModelHost(firstHost(c.store));
                                   }),
                                   makeSettings};
        s["settings-about"] = settingsTab("About");
        s["theme-live"] = root([](Context& c) {
            ThemeState::shared().choose("tolvane-dark");
            openUnit(c.store, c.shell, "planner");
            // The theme changes 1.5 seconds after the prepare, while the window is up, to show a
            // live switch. A snapshot taken earlier still has "tolvane-dark".
            QTimer::singleShot(1500, &ThemeState::shared(), [] { ThemeState::shared().choose("cyber-wave"); });
        });
        // Needs no prepare, since it shows the usage already in the frames.
        s["usage-healthy"] = {Prepare{}, makeUsage};
        for (const char* name :
             {"usage-near-limit", "usage-exhausted", "usage-unknown", "usage-reset-passed", "usage-stale"}) {
            // The screen name doubles as the command word sent to the CLI, so renaming one of
            // these screens means renaming its fixture too.
            s[name] = {[command = std::string(name)](Context& c) { return usageFixture(command, c); }, makeUsage};
        }
        s["main-collapsed"] = root([](Context& c) {
            const auto hosts = c.store.hosts();
            // Takes all hosts of the store, so not one group is left expanded.
            c.shell.setCollapsedHosts({hosts.begin(), hosts.end()});
        });
        s["sidebar-long-labels"] = root([](Context& c) {
            static const char* labels[] = {"Development workstation", "Background workers", "Remote build environment"};
            auto inventory = c.store.inventory();
            for (size_t i = 0; i < inventory.size(); ++i) {
                // The labels repeat when there are more than three hosts: the fourth entry has
                // index 3, and 3 % 3 gives the first label again.
                inventory[i].label = labels[i % 3];
                // The label is kept both in the inventory and in the host's frame, so both are
                // changed. An entry without an id has no frame to find and gets just the inventory
                // label.
                if (inventory[i].id)
                    editFrame(c.store, *inventory[i].id, [&](HostStatus& f) { f.label = labels[i % 3]; });
            }
            c.store.setInventory(std::move(inventory));
        });
        s["main-hover"] = {Prepare{}, [](Context& c) {
                               QWidget* view = makeRoot(c);
                               // The hover look is forced on the finished view, so it does not
                               // depend on where the pointer really is.
                               setTPreviewState(view, TPreviewState::hover);
                               return view;
                           }};
        s["icon-picker"] = page(makeIconPickerPage);
        s["design-system"] = page(makeGalleryPage);
        s["controls-states"] = page(makeControlStatesPage);
        s["states"] = page(makeStatesPage);
        // These functions and the chat family run while the table is still being initialised, so
        // they must not call constantSteps(): entering a static's initialisation again on the same
        // thread is undefined.
        PreviewSessions::addSteps(s);
        PreviewHostScreens::addSteps(s);
        return s;
    }();
    return steps;
}

}  // namespace

// The closure keeps its own copy of the change and gives each run another one, so a step can be
// prepared more than once.
Prepare now(std::function<void(Context&)> change) {
    return [change](Context& context) { return runNow(change, context); };
}

// The view comes back without a parent; the caller puts it into a window or another widget, which
// then owns it.
QWidget* makeRoot(Context& context) { return new RootView(context.store, context.shell); }

QWidget* makeSettings(Context& c) { return makeSettingsView(c.store); }

const std::map<std::string, Step, std::less<>>& constantSteps() { return table(); }

// The sources are asked in turn and the first answer wins, so a theme prefix is looked at only
// after the chat and host families have declined. The prefix includes its colon.
std::optional<Step> familyStep(std::string_view prefix, std::string_view member) {
    if (auto step = chatFamilyStep(prefix, member)) return step;
    if (auto step = PreviewHostScreens::familyStep(prefix, member)) return step;
    if (prefix == "theme-main:" || prefix == "theme-terminal:") {
        const bool terminal = prefix == "theme-terminal:";
        // The member is a view into the caller's text, so it is copied for the later run.
        // "theme-terminal:" with "cyber-wave" chooses that theme and opens "planner";
        // "theme-main:" just chooses the theme.
        return root([id = std::string(member), terminal](Context& c) {
            ThemeState::shared().choose(id);
            if (terminal) openUnit(c.store, c.shell, "planner");
        });
    }
    return std::nullopt;
}

}  // namespace tolvane::PreviewWindow
