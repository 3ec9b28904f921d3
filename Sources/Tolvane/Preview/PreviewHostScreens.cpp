/*
 * Builds the screens for hosts, moves, permissions, sign-in and providers as Step values, each
 * pairing a preparation of the store, which may be empty, with a function that makes the widget.
 * addSteps registers the fixed names in the table, while familyStep builds a step on demand for
 * the sign-in names. The helpers pick a unit, host or policy from the store and fall back to fixed
 * values where it has none, so a sheet can still open on a sparse store.
 */
#include "Tolvane/Preview/PreviewHostScreens.h"

#include <QDateTime>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tolvane/Hosts/AddHostModel.h"
#include "Tolvane/Hosts/AddHostSheet.h"
#include "Tolvane/Hosts/EvacuateSheet.h"
#include "Tolvane/Hosts/Moves/MoveDetailView.h"
#include "Tolvane/Hosts/Moves/MoveSheet.h"
#include "Tolvane/Hosts/PermissionsSheet.h"
#include "Tolvane/Hosts/RemoveHostSheet.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Inbox/DecisionCard.h"
#include "Tolvane/Model/Record.h"
#include "Tolvane/Model/RuntimeSignInState.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Preview/PreviewKit.h"
#include "Tolvane/Settings/SettingsView.h"
#include "Tolvane/Store/RuntimeSignInModel.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow::PreviewHostScreens {

namespace {

// A file that cannot be opened gives nullopt, while an empty file gives an empty string. Binary
// mode keeps the line endings as stored.
std::optional<std::string> readFixtureText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For screens that show the store as it is: the preparation stays empty.
Step hostScreen(std::function<QWidget*(Context&)> make) { return {Prepare{}, std::move(make)}; }

QWidget* previewMoveSheet(Context& c) {
    // The lookup falls back to the store's first unit, so the first host and the default Unit's
    // name below are used only when the store has no units at all.
    const auto pair = PreviewFixtures::unit(c.store, "build-auth");
    const std::string from = pair ? pair->first : PreviewKit::firstHost(c.store);
    const std::string name = pair ? displayName(pair->second) : displayName(Unit{});
    // Starts as the source, so a store with one host gives a move from that host to itself. With
    // hosts studio and box-a and the unit on studio, the loop stops at box-a.
    std::string to = from;
    for (const std::string& host : c.store.hosts()) {
        if (host != from) {
            to = host;
            break;
        }
    }
    return new MoveSheet(PendingMove{{from, name}, to}, c.store);
}

QWidget* previewRemoveHostSheet(Context& c) {
    InventoryHost host;
    host.id = "box-a";
    for (const InventoryHost& entry : c.store.inventory()) {
        // The first entry whose flag is not true wins; if there is none, the bare "box-a" entry
        // from above is shown.
        if (entry.local != true) {
            host = entry;
            break;
        }
    }
    return new RemoveHostSheet(std::move(host), c.store, [] {});
}

// The machine proposal that the approval screens show, asked by `unit` on `host`.
Decision machineProposal(std::string host, std::optional<std::string> unit) {
    Decision d;
    d.id = "d-012345abcdef";
    d.host = std::move(host);
    d.asker = Asker{.kind = "unit", .unit = std::move(unit)};
    // Seconds since the epoch, one minute back from now, so the proposal has the same age whenever
    // the screen is opened.
    d.created = double(QDateTime::currentSecsSinceEpoch() - 60);
    d.status = "open";
    d.question = "Add box-b (ssh box-b)?";
    d.recommendation = "Add machine";
    d.options = std::vector<std::string>{"Not now"};
    d.context = "Your machine is ready for review.";
    CheckReport report;
    report.verdict = "warn";
    report.checks = AddHostRules::healthSample();
    // Names the same machine as the question above; a change to one needs the other to follow.
    d.action = HostAction{.kind = "host.add", .host_id = "box-b", .ssh = "box-b", .check = std::move(report)};
    return d;
}

QWidget* hostApprovalCard(Context& c) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->setContentsMargins(20, 20, 20, 20);
    box->addWidget(new DecisionCard(c.store, c.shell, "studio", machineProposal("studio", "planner"), true));
    return page;
}

// The proposal alone in the first host's decisions, in the planner's conversation.
void chatHostApproval(Context& c) {
    const std::string host = PreviewKit::firstHost(c.store);
    // openUnit below uses the same lookup, so the asker and the opened conversation belong to the
    // same unit even when no unit is called "planner".
    const auto pair = PreviewFixtures::unit(c.store, "planner");
    const std::optional<std::string> asker = pair ? std::optional(displayName(pair->second)) : std::nullopt;
    if (c.store.frames().contains(host)) {
        PreviewKit::editFrame(c.store, host, [&](HostStatus& frame) {
            frame.decisions = std::vector<Decision>{machineProposal(host, asker)};
        });
    }
    PreviewFixtures::openUnit(c.store, c.shell, "planner");
}

}  // namespace

std::string permissionHost(const TolvaneStore& store, bool unattended) {
    if (unattended) {
        // With studio on "ask" and box-a on "unattended", the flag selects box-a; without the flag
        // the result is studio, the first host.
        for (const std::string& host : store.hosts()) {
            const auto policy = store.permissions(host);
            if (policy && policy->mode == "unattended") return host;
        }
    }
    return PreviewKit::firstHost(store);
}

PermissionChange permissionChange(const TolvaneStore& store, const std::string& host) {
    const auto policy = store.permissions(host);
    const std::optional<std::string> current = policy ? policy->mode : std::nullopt;
    // Falls back twice: a missing mode is read as "ask" before parsing, and a word that does not
    // parse becomes ask afterwards. The `previous` field keeps the raw value, so it can hold a
    // word that `mode` does not reflect.
    const PermissionMode mode = permissionMode(current.value_or("ask")).value_or(PermissionMode::ask);
    return PermissionChange{.host = host, .mode = mode, .apply = "next-restart", .typed = "", .previous = current};
}

// For member "x" this reads sign-in-claude-x.json and sign-in-codex-x.json from the fixtures
// folder. The runtimes are handled separately: a missing or unparsable file leaves that one as it
// was.
void applySignIn(TolvaneStore& store, const std::string& member) {
    if (!store.fixtures()) return;
    for (const char* runtime : {"claude", "codex"}) {
        const auto text =
            readFixtureText(*store.fixtures() / ("sign-in-" + std::string(runtime) + "-" + member + ".json"));
        if (!text) continue;
        const auto envelope = parseJSON<Envelope>(*text);
        if (!envelope) continue;
        // Stays empty when the envelope has no data, and is still passed on below, unlike a file
        // that was skipped.
        std::optional<RuntimeSignInState> state;
        if (envelope->data) state = envelope->data->decode<RuntimeSignInState>();
        store.runtimeSignIn("box-a", runtime)->setSnapshot(std::move(state));
    }
}

void addSteps(std::map<std::string, Step, std::less<>>& s) {
    for (const bool unattended : {false, true}) {
        // The flag is captured by value because the step runs after the loop variable is gone.
        s[unattended ? "permissions-unattended" : "permissions"] = hostScreen([unattended](Context& c) -> QWidget* {
            return new PermissionsSheet(permissionChange(c.store, permissionHost(c.store, unattended)), c.store);
        });
    }
    // Each word is both the end of the screen's name and the preview argument of the sheet, so
    // renaming one here changes both.
    for (const char* state : {"codex", "manual", "copied", "working", "error", "health"}) {
        s[std::string("add-host-") + state] = hostScreen(
            [preview = std::string(state)](Context& c) -> QWidget* { return new AddHostSheet(c.store, preview); });
    }
    s["add-host"] = hostScreen([](Context& c) -> QWidget* { return new AddHostSheet(c.store); });
    s["move-preflight"] = hostScreen(previewMoveSheet);
    s["move-progress"] = hostScreen([](Context& c) -> QWidget* { return new MoveDetailView("mv-example", c.store); });
    s["move-failure"] = hostScreen([](Context& c) -> QWidget* { return new MoveDetailView("mv-frozen", c.store); });
    s["evacuate"] =
        hostScreen([](Context& c) -> QWidget* { return new EvacuateSheet(PreviewKit::firstHost(c.store), c.store); });
    s["remove-host"] = hostScreen(previewRemoveHostSheet);
    s["host-approval"] = hostScreen(hostApprovalCard);
    s["chat-host-approval"] = PreviewKit::root(chatHostApproval);
    // The screen name doubles as the providers fixture handed to SettingsView.
    for (const char* fixture :
         {"providers-empty", "providers-configured", "providers-test-failed", "providers-models-loaded"}) {
        // The pane as the settings window shows it, scrolling in the window's size.
        s[fixture] = {now([](Context& c) { c.store.setSettingsTab("Providers"); }),
                      [name = std::string(fixture)](Context& c) -> QWidget* {
                          return new SettingsView(c.store, SettingsParts{.providersFixture = name});
                      }};
    }
}

// The prefix must match with its trailing hyphen. The member is copied into a string because the
// step can outlive the view it came from; it is not checked, so an unknown one gives a step whose
// fixture files are simply not found.
std::optional<Step> familyStep(std::string_view prefix, std::string_view member) {
    if (prefix != "sign-in-") return std::nullopt;
    return Step{now([m = std::string(member)](Context& c) { applySignIn(c.store, m); }),
                [](Context& c) -> QWidget* { return new RuntimeSignInPreview(c.store); }};
}

}  // namespace tolvane::PreviewWindow::PreviewHostScreens
