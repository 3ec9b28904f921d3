// Starting, retrying and replacing sessions: the backend command, the reply's unit in the
// store at once, the remembered choices and the first message.
#include <QCoroSignal>
#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLIArgs.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Model/Unicode.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/LaunchCommand.h"
#include "Tolvane/Store/RecentFolders.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

std::vector<std::string> pieces(const std::string& id) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const auto colon = id.find(':', start);
        out.push_back(id.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return out;
        start = colon + 1;
    }
}

Envelope missingAddress() {
    Envelope envelope;
    envelope.schema = "tolvane/v1";
    envelope.ok = false;
    envelope.warnings = std::vector<CLIWarning>{};
    envelope.error = CLIError{"internal", "start_response", "Started, but the session address was missing",
                              "Refresh the sidebar and open the new session there.", std::nullopt};
    return envelope;
}

// The host and name of the started unit, from the unit or from an id "host:name".
std::optional<std::pair<std::string, std::string>> address(const Envelope& reply, const Unit& unit) {
    const JSONValue* raw = reply.data ? reply.data->member("unit") : nullptr;
    const JSONValue* idValue = raw ? raw->member("id") : nullptr;
    const std::string* id = idValue ? idValue->asString() : nullptr;
    std::optional<std::string> host = unit.host;
    if (!host && id) {
        const auto parts = pieces(*id);
        if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty()) host = parts[0];
    }
    std::optional<std::string> name = unit.name;
    if (!name && unit.id) {
        const auto parts = pieces(*unit.id);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
            if (!it->empty()) {
                name = *it;
                break;
            }
        }
    }
    if (!host || !name) return std::nullopt;
    return std::pair{*host, *name};
}

bool underway(const Unit& unit) { return unit.activity == "working" || !unit.last_message.value_or("").empty(); }

QCoro::Task<void> awaitResolution(std::shared_ptr<LaunchResolution> resolution) {
    if (resolution && !resolution->done) co_await qCoro(resolution.get(), &LaunchResolution::finished);
}

}  // namespace

QCoro::Task<void> TolvaneStore::launchDraft(std::shared_ptr<SessionLaunch> session, bool terminal) {
    QPointer<TolvaneStore> self(this);
    if (!session || session->target || session->submitted || session->busy || launchQueued_) co_return;
    if (!terminal && blankText(session->text)) co_return;
    if (mock_) co_return;
    setLaunchQueued(true);
    session->busy = true;
    touchLaunch(session);
    co_await awaitResolution(session->resolution);
    if (!self) co_return;
    session->busy = false;
    const std::string text = session->text;
    session->startInTerminal = terminal;
    session->pendingText = terminal ? std::string() : text;
    session->laneOpen = false;
    sessionPreferences_.remove("newDraft.v1");
    co_await startSession(session, false, true);
    if (!self) co_return;
    if (session->target) {
        const TermTarget target = *session->target;
        chat_->keepFirstDraft(text, target, *this);
        session->text.clear();
        if (terminal || text.starts_with("/")) {
            session->pendingText.clear();
        } else {
            session->awaitingSince = now();
            touchLaunch(session);
            std::shared_ptr<ChatSessionBase> chat = chat_;
            co_await chat->sendFirst(target, text, QPointer<TolvaneStore>(this));
            if (!self) co_return;
        }
    } else {
        session->pendingText.clear();
        session->laneOpen = session->state.kind == "lane";
        saveNewDraft(session);
    }
    touchLaunch(session);
    setLaunchQueued(false);
}

QCoro::Task<void> TolvaneStore::startSession(std::shared_ptr<SessionLaunch> session, bool resolve, bool plainSession) {
    QPointer<TolvaneStore> self(this);
    if (!session || session->busy || session->submitted || mock_) co_return;
    session->busy = true;
    session->failure.reset();
    session->message = "Starting\u2026";
    touchLaunch(session);
    if (resolve) {
        co_await resolveDraft(session, std::nullopt);
        if (!self) co_return;
    }
    const CreateState& form = session->state;
    session->message = "Starting " + runtimeDisplayName(form.runtime) + " on " + label(form.host) + "\u2026";
    session->frameworkDispatch = form.kind == "lane" && !plainSession;
    auto line = LaunchCommand::argv(form, plainSession);
    session->record("start.begin", now());
    touchLaunch(session);
    Envelope reply;
    if (line) {
        session->command = *line;
        std::shared_ptr<CLIRunner> runner = cli_;
        reply = co_await runner->run(*line, std::nullopt);
        if (!self) co_return;
    } else {
        reply = line.error();
    }
    session->record("start.end", now());
    refreshFeed();

    if (reply.ok != true) {
        session->failure = reply;
        session->message.clear();
        session->busy = false;
        touchLaunch(session);
        co_return;
    }
    const auto result = StartSessionResult::from(reply);
    const auto at = result && result->unit ? address(reply, *result->unit) : std::nullopt;
    if (!at) {
        session->submitted = true;
        session->failure = missingAddress();
        session->message.clear();
        session->busy = false;
        touchLaunch(session);
        co_return;
    }
    if (registerStarted(session, *result->unit, at->first, at->second, plainSession)) {
        if (resolve && !session->recorded("roster.end")) loadRoster(session, at->first);
        ShellNotifications::shared().postFocusTerminal();
    }
    session->busy = false;
    touchLaunch(session);
}

bool TolvaneStore::registerStarted(const std::shared_ptr<SessionLaunch>& session, const Unit& unit,
                                   const std::string& host, const std::string& name, bool plainSession) {
    session->retryState.reset();
    session->resolvedModel =
        ModelSelection{unit.model.value_or(""), unit.effort.value_or(""),
                       unit.ctx_limit ? std::to_string(*unit.ctx_limit) : std::string(), unit.provider.value_or("")};
    CreateState& form = session->state;
    form.name = name;
    form.host = host;
    if (unit.runtime) {
        form.runtime = *unit.runtime;
    } else if (form.kind == "lane") {
        form.runtime.clear();
    }
    if (unit.dir) form.cwd = *unit.dir;
    const TermTarget target{host, name, name, false};
    session->target = target;
    const bool watched = pendingSession_ == session || terminal_ == target;
    setSession(target.id(), session);

    HostStatus frame = frames_.contains(host) ? frames_.at(host) : HostStatus{};
    if (!frames_.contains(host)) frame.id = host;
    std::vector<Unit> listed = frame.units.value_or(std::vector<Unit>{});
    const auto same = std::find_if(listed.begin(), listed.end(), [&](const Unit& u) { return displayName(u) == name; });
    if (same != listed.end()) {
        *same = unit;
    } else {
        listed.push_back(unit);
    }
    frame.units = std::move(listed);
    auto frames = frames_;
    frames[host] = std::move(frame);
    setFrames(std::move(frames));

    if (pendingSession_ == session) setPendingSession(nullptr);
    const bool framework = form.kind == "lane" && !plainSession;
    sessionPreferences_.set("newHost." + form.kind, host);
    session->message.clear();
    if (framework) session->markSubmitted();
    if (session->rememberRuntime) sessionPreferences_.set("newRuntime." + host, form.runtime);
    if (!framework) {
        sessionPreferences_.set("newModel." + host + "." + form.runtime, form.model.jsonText());
        if (folderAllowed(form.cwd, host)) RecentFolders::use(form.cwd, host, sessionPreferences_);
    }
    if (!watched) return false;
    ShellState& shell = ShellState::shared();
    shell.setTerminalAutofocus(true);
    shell.panel().select("unit:" + host + ":" + name);
    setTerminalMode(target.id(), session->startInTerminal);
    openTerminal(host, name);
    session->record("chat.open", now());
    return true;
}

QCoro::Task<void> TolvaneStore::loadRoster(std::shared_ptr<SessionLaunch> session, std::string host) {
    QPointer<TolvaneStore> self(this);
    session->record("roster.begin", now());
    Roster loaded = co_await roster(host, false);
    if (!self) co_return;
    session->roster = loaded.first;
    session->defaults = loaded.second;
    session->record("roster.end", now());
    touchLaunch(session);
}

// ---- Retrying and replacing ----

void TolvaneStore::retrySession(const std::shared_ptr<SessionLaunch>& session, std::optional<std::string> host,
                                std::optional<std::string> runtime) {
    if (!session) return;
    CreateState form = session->retryState.value_or(session->state);
    if (host) {
        form.host = *host;
        form.cwd.clear();
        form.runtime.clear();
        form.model = {};
    }
    if (runtime) {
        form.runtime = *runtime;
        form.model = {};
        session->rememberRuntime = true;
    }
    if (host) session->rememberRuntime = false;
    retryTask(session, std::move(form));
}

QCoro::Task<void> TolvaneStore::retryTask(std::shared_ptr<SessionLaunch> session, CreateState state) {
    QPointer<TolvaneStore> self(this);
    if (session->target) {
        co_await replaceSession(session, std::move(state));
        co_return;
    }
    editDraft(session, std::move(state));
    if (session->frameworkDispatch) {
        co_await awaitResolution(session->resolution);
        if (!self) co_return;
        co_await startSession(session, false, false);
    } else {
        co_await launchDraft(session, session->startInTerminal);
    }
}

QCoro::Task<void> TolvaneStore::replaceSession(std::shared_ptr<SessionLaunch> session, CreateState state) {
    QPointer<TolvaneStore> self(this);
    if (!session || session->submitted || session->busy || mock_) co_return;
    session->busy = true;
    session->failure.reset();
    session->message = "Changing session\u2026";
    touchLaunch(session);
    if (!session->target) {
        co_await restartSession(session, std::move(state));
        co_return;
    }
    const TermTarget target = *session->target;
    auto refuse = [&] {
        session->markSubmitted();
        session->busy = false;
        session->message = "Session underway";
        touchLaunch(session);
        openTerminal(target.host, target.target);
    };
    auto fail = [&](const Envelope& reply, const std::vector<std::string>& words) {
        session->command = CLIArgs::full(words, target.host);
        session->failure = reply;
        session->message.clear();
        session->busy = false;
        session->retryState = state;
        touchLaunch(session);
    };
    if (const Unit* unit = matchingUnit(target.host, target.target); unit && underway(*unit)) co_return refuse();
    if (terminal_ == target) setTerminal(std::nullopt);
    setPendingSession(session);
    std::shared_ptr<CLIRunner> runner = cli_;
    auto showLine = CLICommands::show(target.target);
    const std::vector<std::string> showWords = showLine.value_or(std::vector<std::string>{"show", target.target});
    Envelope shown = showLine ? Envelope{} : showLine.error();
    if (showLine) shown = co_await runner->run(*showLine, target.host);
    if (!self) co_return;
    if (shown.ok != true) co_return fail(shown, showWords);
    if (const auto result = StartSessionResult::from(shown); result && result->unit && underway(*result->unit)) {
        co_return refuse();
    }
    auto stopLine = CLICommands::unitVerb("stop", target.target);
    const std::vector<std::string> stopWords = stopLine.value_or(std::vector<std::string>{"stop", target.target});
    Envelope stopped = stopLine ? Envelope{} : stopLine.error();
    if (stopLine) stopped = co_await runner->run(*stopLine, target.host);
    if (!self) co_return;
    refreshFeed();
    if (stopped.ok != true) co_return fail(stopped, stopWords);
    setSession(target.id(), nullptr);
    session->target.reset();
    co_await restartSession(session, std::move(state));
}

QCoro::Task<void> TolvaneStore::restartSession(std::shared_ptr<SessionLaunch> session, CreateState state) {
    const bool resolve =
        !(session->state.host == state.host && session->state.kind == state.kind && !state.runtime.empty());
    session->state = std::move(state);
    session->state.name.clear();
    session->busy = false;
    if (session->state.kind == "lane") {
        const auto roles = laneRoles(framework_);
        const auto role =
            session->state.role.empty() ? roles.end() : std::find_if(roles.begin(), roles.end(), [&](const Role& r) {
                return r.name == session->state.role;
            });
        const bool fits =
            role != roles.end() && ((role->ref && role->ref->type == "none") || accepts(*role, session->state.ref));
        if (!fits) {
            session->laneOpen = true;
            session->message.clear();
            touchLaunch(session);
            co_return;
        }
    }
    touchLaunch(session);
    co_await startSession(session, resolve, !session->frameworkDispatch);
}

}  // namespace tolvane
