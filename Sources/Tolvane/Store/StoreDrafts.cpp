// New-session drafts: opening, editing, saving and resolving the one draft, and the folders a
// session may use.
#include <QCoroSignal>
#include <QDir>
#include <QPointer>
#include <algorithm>

#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/RecentFolders.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// One key holds the single saved draft, so each save replaces the last.
constexpr const char* draftKey = "newDraft.v1";

// "~" expanded, "." and ".." resolved, no trailing "/".
std::string standardized(const std::string& path) {
    if (path.empty()) return path;
    QString p = QString::fromStdString(path);
    // Only a lone "~" or a leading "~/" is expanded. With home /home/u, "~/src/../app" becomes
    // "/home/u/src/../app" and is then cleaned to "/home/u/app", while "~bob/x" keeps its tilde.
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/"))) p = QDir::homePath() + p.mid(1);
    return QDir::cleanPath(p).toStdString();
}

// Models are remembered per host and runtime: host "local" with runtime "r1" reads
// "newModel.local.r1". Nothing stored gives nullopt, so callers choose their own fallback.
std::optional<ModelSelection> rememberedModel(const Preferences& defaults, const std::string& host,
                                              const std::string& runtime) {
    const auto text = defaults.string("newModel." + host + "." + runtime);
    return text ? ModelSelection::parse(*text) : std::nullopt;
}

std::string firstLaneRole(const FrameworkDescribe& framework) {
    const auto roles = laneRoles(framework);
    return roles.empty() ? std::string() : roles.front().name.value_or("");
}

}  // namespace

// A queued launch, a busy pending session or one busy started session is enough to make beginNew
// do nothing.
bool TolvaneStore::launchBusy() const {
    if (launchQueued_) return true;
    if (pendingSession_ && pendingSession_->busy) return true;
    return std::any_of(sessions_.begin(), sessions_.end(), [](const auto& e) { return e.second && e.second->busy; });
}

// Observers of the launch itself are told in every case; the store's fields are touched only where
// the launch is still held. A launch that has been replaced can therefore finish its resolution
// without announcing a change to the store.
void TolvaneStore::touchLaunch(const std::shared_ptr<SessionLaunch>& session) {
    if (!session) return;
    session->notify();
    if (session == pendingSession_) touched(Field::pendingSession);
    if (std::any_of(sessions_.begin(), sessions_.end(), [&](const auto& e) { return e.second == session; })) {
        touched(Field::sessions);
    }
}

// Decides whether a session on this host may use the folder. Both sides of the comparison are
// standardized, so "/a/b/" and "/a/./b" collide, but only an exact match refuses: a subfolder of a
// unit's folder is allowed.
bool TolvaneStore::folderAllowed(const std::string& folder, const std::string& host) const {
    const std::string path = standardized(folder);
    if (path.empty()) return false;
    if (path.find("/.tolvane/worktrees/") != std::string::npos) return false;
    for (const auto& [id, unit] : units()) {
        if (id != host) continue;
        const std::string activity = unit.activity.value_or("");
        // A unit that has ended, or that carries a non-empty result object, no longer holds its
        // folder. An empty result object does not count as a result.
        if (activity == "done" || activity == "failed" || activity == "stopped") continue;
        if (unit.result && unit.result->asObject() && !unit.result->asObject()->empty()) continue;
        // Only lanes and units that own their worktree reserve a folder. A missing role reads as
        // "agent", so such a unit shares its folder unless it owns the worktree.
        if (unit.role.value_or("agent") != "lane" && unit.owns_worktree != true) continue;
        if (standardized(unit.dir.value_or("")) == path) return false;
    }
    return true;
}

// The host remembered for this kind wins only while hosts() still lists it; otherwise the
// inventory's local host is used, and "local" when the inventory has none or that host has no id.
std::string TolvaneStore::defaultDraftHost(const std::string& kind) const {
    const auto known = hosts();
    if (const auto stored = sessionPreferences_.string("newHost." + kind);
        stored && std::find(known.begin(), known.end(), *stored) != known.end()) {
        return *stored;
    }
    const auto local =
        std::find_if(inventory_.begin(), inventory_.end(), [](const auto& h) { return h.local == true; });
    if (local != inventory_.end()) return local->id.value_or("local");
    return "local";
}

void TolvaneStore::saveNewDraft(const std::shared_ptr<SessionLaunch>& launch) const {
    // A launch with a target has become a session and must not overwrite the stored draft.
    if (mock_ || !launch || launch->target) return;
    const NewSessionDraft draft{launch->state, launch->text, launch->folderExplicit};
    sessionPreferences_.set(draftKey, draft.jsonText());
}

// Either edits the open draft in place or builds a new launch, restoring the stored draft when the
// caller has no wishes. An empty host and an absent folder both mean that the caller leaves the
// choice to this method.
void TolvaneStore::beginNew(const std::string& kind, const std::string& host, std::optional<std::string> folder) {
    if (launchBusy()) return;
    setSheet(std::nullopt);
    setPaletteOpen(false);
    if (settingsOpen_) setSettingsOpen(false);
    ShellState& shell = ShellState::shared();

    if (pendingSession_ && !pendingSession_->target) {
        const auto draft = pendingSession_;
        CreateState next = draft->state;
        // The host is remembered per kind, so a new kind brings its own default host, which a host
        // named by the caller then overrides.
        if (next.kind != kind) {
            next.kind = kind;
            next.host = defaultDraftHost(kind);
        }
        if (!host.empty()) next.host = host;
        if (folder) {
            next.cwd = *folder;
            // Must be set before editDraft, which clears the folder on a change of host or kind
            // unless it is marked explicit.
            draft->folderExplicit = true;
        }
        editDraft(draft, std::move(next));
        shell.setTerminalAutofocus(true);
        ShellNotifications::shared().postFocusTerminal();
        return;
    }

    const std::string draftHost = host.empty() ? defaultDraftHost(kind) : host;
    std::string candidate;
    if (terminal_ && terminal_->host == draftHost) {
        // Suggests the folder of the unit in the shown terminal, if that terminal is on the
        // draft's host. folderAllowed refuses an empty path, so dir holds a value when it is
        // dereferenced below.
        if (const Unit* unit = matchingUnit(terminal_->host, terminal_->target);
            unit && folderAllowed(unit->dir.value_or(""), draftHost)) {
            candidate = *unit->dir;
        }
    }
    CreateState form;
    form.kind = kind;
    form.host = draftHost;
    form.cwd = folder.value_or(candidate);
    auto launch = std::make_shared<SessionLaunch>(form, now());

    // The stored draft is restored only when the caller named neither host nor folder. Its state
    // then replaces the whole form, including the folder suggested by the terminal.
    if (!mock_ && host.empty() && !folder) {
        const auto stored = sessionPreferences_.string(draftKey);
        if (const auto draft = stored ? NewSessionDraft::parse(*stored) : std::nullopt) {
            CreateState s = draft->state;
            s.kind = kind;
            // A stored draft of another kind still gives its text and an explicitly chosen folder,
            // but its host, runtime and model are dropped for resolveDraft to fill again.
            if (draft->state.kind != kind) {
                s.host = draftHost;
                s.runtime.clear();
                s.model = {};
                if (!draft->folderExplicit) s.cwd.clear();
            }
            launch->folderExplicit = draft->folderExplicit;
            const auto known = hosts();
            // The stored host may have left the list. Its folder goes too, even an explicit one,
            // because it belonged to that host. The second test keeps a draft already on the
            // default host intact when that host is itself unlisted.
            if (std::find(known.begin(), known.end(), s.host) == known.end() && s.host != draftHost) {
                s.host = draftHost;
                s.cwd.clear();
                s.runtime.clear();
                s.model = {};
            }
            // A folder picked automatically may have been taken by a unit since the draft was
            // saved. Clearing it lets resolveDraft pick another; an explicit choice is left alone.
            if (!launch->folderExplicit && !folderAllowed(s.cwd, s.host)) s.cwd.clear();
            launch->state = std::move(s);
            launch->text = draft->text;
        }
    }
    if (folder) launch->folderExplicit = true;
    setPendingSession(launch);
    chat_->close();
    setTerminal(std::nullopt);
    shell.panel().setId(std::nullopt);
    shell.setTerminalAutofocus(true);
    if (kind == "lane") {
        // Replaces a restored role too. Resolution writes back only runtime, folder and model, so
        // the role set here survives it.
        launch->state.role = firstLaneRole(framework_);
        launch->laneOpen = true;
    }
    scheduleDraftResolution(launch);
    touchLaunch(launch);
}

// Applies an edit, drops the choices it invalidates, then starts a new resolution to fill the
// gaps. A draft that is submitted, busy or already has a target is left unchanged.
void TolvaneStore::editDraft(const std::shared_ptr<SessionLaunch>& session, CreateState next) {
    if (!session || session->target || session->submitted || session->busy) return;
    // A reference into the live state, so every comparison with it has to come before the move
    // into session->state.
    const CreateState& old = session->state;
    const bool sameHostKind = next.host == old.host && next.kind == old.kind;
    if (sameHostKind) {
        if (next.cwd != old.cwd) session->folderExplicit = true;
    } else {
        // Runtime and model were chosen for the old host and kind. Moving from host a to b with an
        // automatic folder empties all three fields, and resolveDraft fills them for b.
        next.runtime.clear();
        next.model = {};
        if (!session->folderExplicit) next.cwd.clear();
    }
    // Without the sameHostKind test, the runtime cleared just above would look like a choice by
    // the user and set rememberRuntime.
    if (next.runtime != old.runtime && sameHostKind) {
        next.model = {};
        session->rememberRuntime = true;
        if (auto remembered = rememberedModel(sessionPreferences_, next.host, next.runtime)) next.model = *remembered;
    }
    session->state = std::move(next);
    session->laneOpen = session->state.kind == "lane";
    if (session->laneOpen && session->state.role.empty()) session->state.role = firstLaneRole(framework_);
    // resolveDraft copies the state as it starts, and a QCoro task runs at once up to its first
    // suspension, so the new state has to be in place here.
    scheduleDraftResolution(session);
    saveNewDraft(session);
    touchLaunch(session);
}

// ---- Draft resolution ----

void TolvaneStore::scheduleDraftResolution(const std::shared_ptr<SessionLaunch>& session) {
    // Raising the generation makes a resolution still in flight stale: if run 3 is waiting when an
    // edit makes the count 4, run 3 writes no fields back. Each run keeps its own handle and
    // finishes it, even when superseded.
    const int generation = ++session->resolveGeneration;
    auto handle = std::make_shared<LaunchResolution>();
    session->resolution = handle;
    runResolution(session, generation, handle);
}

QCoro::Task<void> TolvaneStore::runResolution(std::shared_ptr<SessionLaunch> session, int generation,
                                              std::shared_ptr<LaunchResolution> handle) {
    QPointer<TolvaneStore> self(this);
    co_await resolveDraft(session, generation);
    handle->finish();
}

// Fills the draft's empty fields from preferences, configuration and roster. The store may be gone
// or the draft edited after each co_await, so both are checked before going on. Without a
// generation it joins the current one and does not supersede a running resolution.
QCoro::Task<void> TolvaneStore::resolveDraft(std::shared_ptr<SessionLaunch> session, std::optional<int> generation) {
    QPointer<TolvaneStore> self(this);
    const int g = generation.value_or(session->resolveGeneration);
    const CreateState draft = session->state;
    // A superseded run leaves resolving set, because the newer run is still working and will clear
    // it.
    auto finish = [&] {
        if (session->resolveGeneration == g) session->resolving = false;
        if (self) touchLaunch(session);
    };
    auto stale = [&] { return !self || session->resolveGeneration != g || session->target.has_value(); };

    session->resolving = true;
    session->failure.reset();
    session->record("config.begin", now());
    touchLaunch(session);
    // This own reference keeps the runner alive while the coroutine is suspended, even if the
    // store is destroyed meanwhile.
    std::shared_ptr<CLIRunner> runner = cli_;
    const std::vector<std::string> configArgs{"config", "get"};
    Envelope config = co_await runner->run(configArgs, std::nullopt);
    if (!self) co_return;
    session->record("config.end", now());
    if (stale()) co_return finish();
    // A failed reply is recorded but does not end the resolution; lookups that find no
    // configuration return null and the later fallbacks apply.
    if (config.ok != true) {
        session->command = configArgs;
        session->failure = config;
    }
    const JSONValue* configuration = config.data ? config.data->member("config") : nullptr;
    auto configText = [&](std::initializer_list<std::string> path) -> const JSONValue* {
        const JSONValue* at = configuration;
        for (const auto& key : path) {
            if (!at) return nullptr;
            at = at->member(key);
        }
        return at;
    };

    std::string runtime = draft.runtime;
    // The draft's own runtime comes first, then the one remembered for the host, then the
    // configured default: kind "lane" reads defaults.lane_runtime. The roster is consulted below
    // only if all of these are empty.
    if (runtime.empty()) {
        if (auto stored = sessionPreferences_.string("newRuntime." + draft.host)) {
            runtime = *stored;
        } else if (const JSONValue* d = configText({"defaults", draft.kind + "_runtime"}); d && d->asString()) {
            runtime = *d->asString();
        }
    }

    session->record("roster.begin", now());
    Roster loaded = co_await roster(draft.host, false);
    if (!self) co_return;
    if (stale()) co_return finish();
    session->record("roster.end", now());
    session->roster = loaded.first;
    session->defaults = loaded.second;

    if (runtime.empty()) {
        for (const auto& entry : loaded.first.hosts.value_or(std::vector<HostRoster>{})) {
            if (entry.id != draft.host) continue;
            for (const auto& [name, roster] : entry.runtimes.value_or(std::map<std::string, RuntimeRoster>{})) {
                // An unknown login state is accepted; only an explicit false excludes a runtime.
                // The map is ordered by name, so if "a" is not installed and "b" and "c" are
                // usable, "b" is taken.
                if (roster.installed == true && roster.logged_in != false) {
                    runtime = name;
                    break;
                }
            }
            break;
        }
        if (runtime.empty() && loaded.second.role_runtimes) {
            if (auto it = loaded.second.role_runtimes->find(draft.kind); it != loaded.second.role_runtimes->end()) {
                runtime = it->second;
            }
        }
    }

    ModelSelection model = draft.model;
    // The remembered model applies only when the draft named neither runtime nor model. A draft
    // with a runtime and no model keeps the empty selection.
    if (draft.runtime.empty() && draft.model.empty()) {
        model = rememberedModel(sessionPreferences_, draft.host, runtime).value_or(ModelSelection{});
    }

    std::string cwd = draft.cwd;
    if (cwd.empty()) {
        std::vector<std::string> candidates;
        if (const JSONValue* repos = configText({"hosts", draft.host, "repos"}); repos && repos->asObject()) {
            for (const auto& [name, value] : *repos->asObject()) {  // ascending by name
                if (value.asString()) candidates.push_back(*value.asString());
            }
        }
        for (auto& folder : RecentFolders::list(draft.host, sessionPreferences_)) candidates.push_back(folder);
        // Configured repositories come before recent folders, and the first allowed one wins. The
        // "~" used when none is allowed is not itself checked.
        const auto allowed = std::find_if(candidates.begin(), candidates.end(),
                                          [&](const std::string& c) { return folderAllowed(c, draft.host); });
        cwd = allowed == candidates.end() ? std::string("~") : *allowed;
    }

    // Nothing suspends between the last stale check and these writes, so no edit can slip in
    // between. folderExplicit stays as it was, so an automatic folder is still dropped on a later
    // change of host.
    session->state.runtime = runtime;
    session->state.cwd = cwd;
    session->state.model = model;
    saveNewDraft(session);
    finish();
}

}  // namespace tolvane
