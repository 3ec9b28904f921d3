// The palette's draft options: kind, runtime, host, folder and model of an open new-session draft.

#include <functional>
#include <set>

#include "Tolvane/Actions/PaletteSections.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Platform/QtText.h"
#include "Tolvane/Store/SessionLaunch.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace PaletteSections {

namespace {

using DraftChange = std::function<void(CreateState&)>;

// Builds one search-only entry that changes a single aspect of the draft. Label and value form the
// id, and the shown text only the title: "runtime", "codex" and "Codex" give "draft-runtime:codex"
// and "Runtime: Codex".
void draftOption(TolvaneStore& store, const std::shared_ptr<SessionLaunch>& session, List& out,
                 const std::string& label, const std::string& value, const std::string& shown, DraftChange change) {
    PaletteCommand c;
    c.id = q("draft-" + label + ":" + value);
    c.group = QStringLiteral("Conversation");
    c.title = capitalized(q(label)) + QStringLiteral(": ") + q(shown);
    c.keywords = QStringLiteral("new draft session chip");
    c.searchOnly = true;
    // A weak reference, so a listed entry doesn't keep a discarded draft alive; once the draft is
    // gone the action does nothing.
    std::weak_ptr<SessionLaunch> weak = session;
    c.run = [&store, weak, change = std::move(change)] {
        const auto launch = weak.lock();
        if (!launch) return;
        // The change is made on a copy and handed over whole, so editDraft can still see the old
        // state on the launch.
        CreateState next = launch->state;
        change(next);
        store.editDraft(launch, std::move(next));
        ShellNotifications::shared().postFocusTerminal();
    };
    out.push_back(std::move(c));
}

// The draft's folder, "~", then the host's recent folders: each once, where the host allows it.
std::vector<std::string> draftFolders(const TolvaneStore& store, const CreateState& state) {
    // The current folder comes first and the set drops later repeats: "~" with recents "/a" and
    // "~" yields "~", "/a".
    std::vector<std::string> candidates{state.cwd, "~"};
    if (const auto recent = store.sessionPreferences().stringList("recentFolders." + state.host))
        candidates.insert(candidates.end(), recent->begin(), recent->end());
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& folder : candidates) {
        if (store.folderAllowed(folder, state.host) && seen.insert(folder).second) out.push_back(folder);
    }
    return out;
}

// Finds the models for the draft's current host and runtime, or null if the roster lacks any step
// on the way. The result points into the session's roster, so use it only while the session lives
// and its roster is unchanged.
const std::vector<ModelEntry>* rosterModels(const SessionLaunch& session) {
    const auto& hosts = session.roster.hosts;
    if (!hosts) return nullptr;
    for (const HostRoster& host : *hosts) {
        if (host.id != session.state.host) continue;
        if (!host.runtimes) return nullptr;
        const auto runtime = host.runtimes->find(session.state.runtime);
        if (runtime == host.runtimes->end() || !runtime->second.models) return nullptr;
        return &*runtime->second.models;
    }
    return nullptr;
}

}  // namespace

// Lists values for the pending draft, and nothing once it has a target, is submitted or is busy.
// That test happens while listing; a run only checks that the draft still exists.
void draftOptions(TolvaneStore& store, List& out) {
    const auto session = store.pendingSession();
    if (!session || session->target || session->submitted || session->busy) return;
    for (const char* kind : {"orchestrator", "agent", "lane"}) {
        draftOption(store, session, out, "kind", kind, kind, [kind](CreateState& s) { s.kind = kind; });
    }
    for (const auto& [runtime, shown] : {std::pair{"claude", "Claude Code"}, std::pair{"codex", "Codex"}}) {
        draftOption(store, session, out, "runtime", runtime, shown, [runtime](CreateState& s) { s.runtime = runtime; });
    }
    for (const auto& host : store.hosts()) {
        draftOption(store, session, out, "host", host, store.label(host), [host](CreateState& s) { s.host = host; });
    }
    for (const auto& folder : draftFolders(store, session->state)) {
        draftOption(store, session, out, "folder", folder, folder, [folder](CreateState& s) { s.cwd = folder; });
    }
    // Resets the model to an empty selection, and is offered even when the roster has no models.
    draftOption(store, session, out, "model", "default", "Default", [](CreateState& s) { s.model = {}; });
    if (const auto* models = rosterModels(*session)) {
        for (const ModelEntry& model : *models) {
            // A model without an id can't be selected, so it is skipped; a missing label merely
            // shows the id.
            if (!model.id) continue;
            const std::string provider = model.provider.value_or("");
            const ModelSelection selection{.model = *model.id, .provider = provider};
            // The provider keeps equal model ids apart. Without one the value starts with a colon:
            // model "m" gets the id "draft-model::m".
            draftOption(store, session, out, "model", provider + ":" + *model.id, model.label.value_or(*model.id),
                        [selection](CreateState& s) { s.model = selection; });
        }
    }
}

}  // namespace PaletteSections

}  // namespace tolvane
