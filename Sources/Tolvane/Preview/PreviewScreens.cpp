/*
 * Builds the one list of preview screens from three sources in a fixed order: families of names
 * that share a prefix, a table of constant rows, and two screens for each application theme. The
 * tables hold names, kinds, notes, timings and keys; what a screen does comes from step lookups
 * made while the list is built, by prefix and member or by full name. A name without a step still
 * gets an entry, but its make stays empty, so available() is false. The list is built on the first
 * call of screens() and never changes afterwards, so pointers into it stay valid.
 */
#include <array>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/Preview/PreviewScreen.h"
#include "Tolvane/Preview/PreviewSteps.h"

namespace tolvane::PreviewWindow {

namespace {

// Kinds of the table: w window, s settings, p page, f form sheet, W wide sheet.
Kind kindOf(char code) {
    // The letters are case-sensitive: 'w' has no case of its own and is served by the default,
    // while 'W' is the wide sheet.
    switch (code) {
    case 's': return Kind::settings();
    case 'p': return Kind::page();
    case 'f': return Kind::sheet(TSheetWidth::form);
    case 'W': return Kind::sheet(TSheetWidth::wide);
    // Any letter not named above also ends here, so a new kind needs its own case or its screens
    // are presented as main-window content.
    default: return Kind::window();
    }
}

// A group of screens that differ only in the last part of their name. build() makes one screen per
// member, and all of them take the family's kind, settle and note; there is no field for keys, so
// a member that needs keys is handled in build().
struct Family {
    // Joined to the member as it stands, so it carries its own trailing hyphen. The same text is
    // also the first argument of familyStep, so changing it changes both the screen's name and the
    // step lookup.
    const char* prefix;
    std::vector<const char*> members;
    char kind;
    double settle;
    const char* note;
    // When true the member is appended to the note: "Synthetic conversation find: " with "zero"
    // gives "Synthetic conversation find: zero". Such a note must end in a space. When false every
    // member shows the same note.
    bool memberInNote;
};

// One screen with a fixed name. The array of rows states its length: one row too many does not
// compile, but a length larger than the number of rows leaves blank rows at the end whose null
// name build() would turn into a std::string, which is undefined. Change the length together with
// the rows.
struct Row {
    // Also the key into constantSteps(), so it must match the key there exactly; a difference of
    // one character leaves the screen in the list but unavailable.
    const char* name;
    char kind;
    double settle;
    const char* note;
    // Comma-separated key names, or null for a screen that needs no key presses; most rows leave
    // it out.
    const char* keys = nullptr;
};

const std::vector<Family>& families() {
    // The order here is the order in the final list. Prefixes may begin alike, as "chat-" and
    // "chat-find-" do, because names are only joined and never split again. The joined names must
    // still differ: a member "find-one" under "chat-" would give the same name as "one" under
    // "chat-find-", and a search by name would reach just the first.
    static const std::vector<Family> list = {
        {"programmatic-",
         {"tree", "command", "finished", "running", "takeover", "unavailable"},
         'w',
         2.0,
         "Synthetic programmatic session ",
         true},
        {"sign-in-",
         {"signed_out", "waiting", "signed_in", "failed", "expired", "cancelled"},
         'p',
         2.0,
         "Per-host native account sign-in",
         false},
        {"chat-block-",
         {"login", "login-recovered", "trust", "bypass_confirm", "picker"},
         'w',
         2.0,
         "Remote runtime recovery with terminal details collapsed",
         false},
        {"chat-slash-",
         {"empty", "filtered", "long", "terminal", "failure", "loading", "hint"},
         'w',
         2.0,
         "Synthetic composer commands: ",
         true},
        {"chat-",
         {"draft-a", "draft-b", "interrupt-working", "interrupt-landed", "interrupt-failed", "queue-1", "queue-3",
          "queue-many"},
         'w',
         4.0,
         "Synthetic conversation draft, interrupt and queue: ",
         true},
        {"chat-attach-",
         {"empty", "file", "many", "failed", "unsupported", "queued", "uploading", "sent", "range"},
         'w',
         3.0,
         "Synthetic attachment composer: ",
         true},
        {"chat-find-",
         {"zero", "one", "many", "earlier", "loading", "error"},
         'w',
         2.0,
         "Synthetic conversation find: ",
         true},
        {"history-search-",
         {"results", "empty", "loading", "error", "indexing"},
         'W',
         2.0,
         "Synthetic cross-conversation search: ",
         true},
    };
    return list;
}

// The constant rows, in list order.
constexpr std::array<Row, 122> rows = {{
    {"chat-find-context", 'w', 2.0, "Read-only historical anchor with native message formatting"},
    {"sidebar-narrow", 'w', 2.0, "Long remote unit names, selected Chat and Explorer at narrow width"},
    {"chat-long", 'w', 2.0, "Long mixed conversation, compact tools and composer"},
    {"chat-diff", 'w', 2.0, "Expanded edit with unified diff"},
    {"chat-browsing", 'w', 2.0, "History held in place with pending messages and Jump to latest"},
    {"chat-dialog", 'w', 2.0, "Inline permission card above the composer"},
    {"chat-dialog-many", 'w', 2.0, "Nine choices; scroll the approval without moving the composer"},
    {"chat-dialog-terminal", 'w', 2.0, "Trust requires Terminal; no answer rows"},
    {"chat-error", 'w', 2.0, "Inline connection failure, command copy and retry"},
    {"chat-working", 'w', 2.0, "Conversation with subtle activity and Stop"},
    {"chat-empty", 'w', 2.0, "Empty fresh session with prompt and chips"},
    {"chat-terminal", 'w', 2.0, "Terminal mode, existing Quorrel attachment"},
    {"main", 'w', 2.0, "Needs You: the inbox of decisions and dialogs beside the sidebar"},
    {"decisions", 'w', 2.0, "Needs You with the second decision selected (⌥⌘J): its card answers ⌘⏎ and the digits"},
    {"decision-unknown", 'w', 2.0, "Unknown delivery stays visible until the operator checks Terminal"},
    {"decision-confirming", 'w', 2.0, "An attempted answer waits for confirmation with answering disabled"},
    {"main-numbers", 'w', 2.0, "⌘ held: number caps on the first nine units"},
    {"main-stale", 'w', 2.0, "status feed down: Reconnecting… in the sidebar, rows keep their last state"},
    {"main-evacuate", 'w', 2.0, "the evacuate offer above the inbox"},
    {"main-drag", 'w', 2.0, "a unit being dragged; the other hosts show what dropping would do"},
    {"search", 'w', 2.0, "the sidebar search (⌘F) narrowing rows, items and moves"},
    {"main-selected", 'w', 3.5, "↓ ↓ through the router: the second unit selected and its terminal showing",
     "down,down"},
    {"moves", 'w', 2.0, "the Moves table: stuck moves first, with their actions"},
    {"history", 'w', 2.0, "History: closed units on every host"},
    {"empty", 'w', 2.0, "initialized, nothing running"},
    {"moves-empty", 'w', 2.0, "Moves with no records"},
    {"history-empty", 'w', 2.0, "History with no records"},
    {"search-empty", 'w', 2.0, "No matching sidebar or detail items"},
    {"all-clear", 'w', 2.0, "units running, nothing needs you"},
    {"stop-toast", 'w', 2.0, "Stopped unit with Restart undo"},
    {"close-toast", 'w', 2.0, "Archived unit with Bring back undo"},
    {"palette-stop", 'w', 2.0, "Stop palette rows with visible catalog caps"},
    {"unit-menu", 'w', 2.0, "Unit actions with visible Stop and Close shortcuts"},
    {"toast", 'w', 2.0, "a success toast"},
    {"toast-error", 'w', 2.0, "an error toast with hint and command"},
    {"setup-python", 'w', 2.0, "Python missing"},
    {"setup-location", 'w', 2.0, "app needs to move to Applications"},
    {"setup-cli", 'w', 2.0, "CLI not installed"},
    {"setup-update", 'w', 2.0, "CLI too old"},
    {"setup-tmux", 'w', 2.0, "tmux missing or too old"},
    {"setup-init", 'w', 2.0, "init pending"},
    {"other-terminals", 'w', 2.0, "unmanaged remote terminals: idle shell, working agent and waiting runtime"},
    {"terminal", 'w', 3.5, "a unit selected: its terminal fills the detail, its actions in the toolbar"},
    {"terminal-explorer", 'w', 3.5, "the Explorer (⇧⌘E) inspector open on the unit's folder"},
    {"chat-explorer", 'w', 2.0, "Matching source lists beside Chat with attachment chips"},
    {"explorer-drop", 'w', 2.0, "File drop highlight across the conversation and composer"},
    {"explorer-upload", 'w', 2.0, "Inline remote upload progress; synthetic, no transport"},
    {"explorer-failure", 'w', 2.0, "Inline upload failure, remedy and copyable command"},
    {"sidebar-hidden", 'w', 3.5, "the terminal with the sidebar hidden (⌃⌘S)"},
    {"terminal-ended", 'w', 3.5, "the terminal after attach ended"},
    {"palette", 'w', 2.0, "⌘K with an empty query"},
    {"palette-query", 'w', 2.0, "⌘K ranking a query"},
    {"palette-empty", 'w', 2.0, "⌘K with no matches"},
    {"shortcuts-chat", 'W', 2.0, "Conversation keyboard reference"},
    {"palette-chat", 'w', 2.0, "Conversation commands and catalog caps"},
    {"shortcuts", 'W', 2.0, "⌘/ keyboard reference and the status legend"},
    {"permissions", 'f', 2.0, "Permissions for a host on Asks first"},
    {"permissions-unattended", 'f', 2.0, "Permissions for a Full Access host"},
    {"models-unit", 'f', 2.0, "Model & context for one unit"},
    {"session-fresh", 'w', 3.5, "Fresh orchestrator, expanded chips and native prompt"},
    {"session-popover", 'w', 3.5, "Fresh session with runtime chooser open"},
    {"session-running", 'w', 3.5, "Codex session underway, collapsed session bar"},
    {"session-failure", 'w', 2.0, "Inline no capacity failure and alternate host/runtime retries"},
    {"session-draft-starting", 'w', 2.0, "First message retained during start"},
    {"session-draft-awaiting", 'w', 2.0, "First send awaiting native transcript"},
    {"session-draft-palette", 'w', 2.0, "Searchable draft chip values"},
    {"session-lane", 'w', 2.0, "Lane draft composer with optional framework role and reference"},
    {"host-approval", 'p', 2.0, "Machine proposal with health checks"},
    {"chat-host-approval", 'w', 2.0, "Machine proposal in its setup conversation"},
    {"add-host-codex", 'f', 2.0, "Machine setup: codex"},
    {"add-host-manual", 'f', 2.0, "Machine setup: manual"},
    {"add-host-copied", 'f', 2.0, "Machine setup: copied"},
    {"add-host-working", 'f', 2.0, "Machine setup: working"},
    {"add-host-error", 'f', 2.0, "Machine setup: error"},
    {"add-host-health", 'f', 2.0, "Machine setup: health"},
    {"add-host", 'f', 2.0, "Add a machine"},
    {"move-preflight", 'W', 2.0, "Move sheet with the preflight report"},
    {"move-progress", 'W', 2.0, "Move details while a move runs"},
    {"move-failure", 'W', 2.0, "Move details of a frozen move"},
    {"evacuate", 'f', 2.0, "Evacuate this computer"},
    {"send", 'f', 2.0, "Send a message to a unit"},
    {"rename", 'f', 2.0, "Rename a unit"},
    {"adopt", 'f', 2.0, "Adopt a pane as orchestrator"},
    {"remove-host", 'f', 2.0, "Remove a machine"},
    {"bring-back", 'f', 2.0, "Confirm a frozen move rollback"},
    {"checks", 'f', 2.0, "Doctor sheet with a failing and a warning check"},
    {"tour-sidebar", 'w', 2.0, "Guided tour step 1; no runtimes or CLI actions"},
    {"tour-new", 'w', 2.0, "Guided tour step 2; no runtimes or CLI actions"},
    {"tour-palette", 'w', 2.0, "Guided tour step 3; no runtimes or CLI actions"},
    {"tour-terminal", 'w', 2.0, "Guided tour step 4; no runtimes or CLI actions"},
    {"tour-details", 'w', 2.0, "Guided tour step 5; no runtimes or CLI actions"},
    {"tour-appearance", 's', 2.0, "Guided tour step 6; no runtimes or CLI actions"},
    {"tour-invitation", 'w', 2.0, "One-time offer after setup"},
    {"tour-live-terminal", 'w', 2.0, "Tour highlights an already open mock terminal"},
    {"settings-self-test", 's', 2.0, "General with partial self-test results and a copyable failure remedy"},
    {"settings-appearance-sync", 's', 2.0, "Appearance with optional OS sync enabled"},
    {"settings-general", 's', 2.0, "Settings · General"},
    {"settings-appearance", 's', 2.0, "Settings · Appearance (theme and app icon)"},
    {"settings-hosts", 's', 2.0, "Settings · Hosts"},
    {"settings-defaults", 's', 2.0, "Settings · Defaults"},
    {"settings-overrides", 's', 2.0, "Defaults with host overrides and framework disclosed"},
    {"providers-empty", 's', 2.0, "Empty providers form"},
    {"providers-configured", 's', 2.0, "Configured endpoint with host-local key"},
    {"providers-test-failed", 's', 2.0, "Connection failure and copyable remedy"},
    {"providers-models-loaded", 's', 2.0, "Fetched provider models"},
    {"settings-about", 's', 2.0, "Settings · About"},
    {"theme-live", 'w', 4.0, "theme changes on the existing Quorrel surface"},
    {"usage-healthy", 'W', 2.0, "Healthy plan usage"},
    {"usage-near-limit", 'W', 2.0, "Plan usage: near-limit"},
    {"usage-exhausted", 'W', 2.0, "Plan usage: exhausted"},
    {"usage-unknown", 'W', 2.0, "Plan usage: unknown"},
    {"usage-reset-passed", 'W', 2.0, "Plan usage: reset-passed"},
    {"usage-stale", 'W', 2.0, "Plan usage: stale"},
    {"controls-states", 'p', 2.0, "custom controls: rest, hover, pressed, disabled and keyboard focus"},
    {"main-collapsed", 'w', 2.0, "all hosts collapsed; nondefault permission modes remain visible"},
    {"sidebar-long-labels", 'w', 2.0, "long host labels yield to the complete permission mode"},
    {"main-hover", 'w', 2.0, "forced sidebar hover"},
    {"palette-themes", 'w', 2.0, "searchable theme commands"},
    {"quit-hud", 'p', 2.0, "the Hold ⌘Q to Quit HUD, 60 % held"},
    {"icon-picker", 'p', 2.0, "the app icon picker on its own"},
    {"design-system", 'p', 1.5, "every token and component"},
    {"states", 'p', 2.0, "error, empty and loading blocks"},
}};

// Walks families, rows and themes in turn and appends one finished Screen for each name. Nothing
// checks for duplicate names, so a new row must not repeat a name that a family or a theme already
// produces.
std::vector<Screen> build() {
    std::vector<Screen> list;
    for (const Family& family : families()) {
        for (const char* member : family.members) {
            Screen s;
            s.name = std::string(family.prefix) + member;
            s.kind = kindOf(family.kind);
            s.note = std::string(family.note) + (family.memberInNote ? member : "");
            s.settle = family.settle;
            // The one family member with settings of its own: it replaces the family's settle of
            // 2.0 with 4.0 and adds key presses. It is matched by the full name, so renaming the
            // prefix or the member would silently drop both.
            if (s.name == "chat-slash-hint") {
                s.settle = 4.0;
                s.keys = "cmd+shift+l,return";
            }
            // familyStep receives the prefix and the member separately, not the joined name. When
            // it has nothing for the pair, prepare and make both stay empty and the screen counts
            // as not available. The result belongs to this iteration alone, so its functions can
            // be moved out.
            if (auto step = familyStep(family.prefix, member)) {
                s.prepare = std::move(step->prepare);
                s.make = std::move(step->make);
            }
            list.push_back(std::move(s));
        }
    }
    for (const Row& row : rows) {
        // Fills the first four fields by position: name, kind, note, settle. Reordering the fields
        // of Screen would break this line; prepare, keys and make start out empty.
        Screen s{row.name, kindOf(row.kind), row.note, row.settle};
        // The test is needed because building a std::string from a null pointer is undefined.
        if (row.keys) s.keys = row.keys;
        // Both calls must refer to the same map, since the iterator from one is compared with the
        // end of the other. The functions are copied rather than moved, as the step table stays in
        // use after this list is built.
        if (const auto it = constantSteps().find(row.name); it != constantSteps().end()) {
            s.prepare = it->second.prepare;
            s.make = it->second.make;
        }
        list.push_back(std::move(s));
    }
    // Adds a pair of screens per theme, so a theme added to AppThemes::all() appears here without
    // a new row. The kind is never set and keeps its default, main-window content.
    for (const AppTheme& theme : AppThemes::all()) {
        // false comes first, so a theme's main screen is listed directly before its terminal
        // screen. A theme with the id "x" gives "theme-x-main" and then "theme-x-terminal".
        for (const bool terminal : {false, true}) {
            Screen s;
            s.name = "theme-" + theme.id + (terminal ? "-terminal" : "-main");
            s.note = theme.name + (terminal ? " · Quorrel palette" : " · inbox");
            // The terminal variant waits 3.5, as the constant rows "terminal" and "main-selected"
            // do, against 2.0 for the inbox variant.
            s.settle = terminal ? 3.5 : 2.0;
            // The lookup prefixes end in a colon and differ from the screen's name: for the id "x"
            // the calls are ("theme-main:", "x") and ("theme-terminal:", "x"). The id goes in
            // unchanged, so one step builder can serve all themes.
            if (auto step = familyStep(terminal ? "theme-terminal:" : "theme-main:", theme.id)) {
                s.prepare = std::move(step->prepare);
                s.make = std::move(step->make);
            }
            list.push_back(std::move(s));
        }
    }
    return list;
}

}  // namespace

const std::vector<Screen>& screens() {
    // The static is initialized once, even when several threads call at the same time. familyStep,
    // constantSteps and AppThemes::all run inside that initialization, so none of them may call
    // screens() or screen(): entering it again on the same thread is undefined.
    static const std::vector<Screen> list = build();
    return list;
}

}  // namespace tolvane::PreviewWindow
