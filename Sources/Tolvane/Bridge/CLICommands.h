#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Bridge/CLI.h"

// The command lines of the backend's command set. Every word that comes from outside (unit,
// pane, host, lane, provider and model names, ids, texts) goes in as a name or an option
// value, so none can turn into an option; a name that begins with "-" gives a failure
// envelope instead of a command line. Units are written as their name with the host in
// "--host" (the runner appends it), except `move`, `move check` and `attach`, which write
// host, ":" and name.
namespace tolvane::CLICommands {

using Words = std::vector<std::string>;
using Line = std::expected<Words, Envelope>;

// The words a failure notice shows for a line: the words that run, or none for a refused
// line (nothing ran, and its failure names the refused word).
Words shown(const Line& line);

// Setup
Words version();
Words doctor();
Words init();
Words tick();
Line serverRehostApp(const std::string& appPath);
Words serverRehostCLI();
Words tourSelfTest();
Words runtimesList();
Line runtimesSignIn(const std::string& runtime);
Line runtimesSignInStatus(const std::string& runtime);

// Hosts
Words hostList();
Line hostShow(const std::string& host);
Line hostCheck(const std::string& host);
Line hostSetPermissions(const std::string& host, const std::string& mode);
// "--apply WHEN", then "--dry-run", or "--confirm" "MODE HOST" when confirmed (never on a dry run).
Line hostSetPermissions(const std::string& host, const std::string& mode, const std::string& apply, bool dryRun,
                        bool confirm);
Line hostSetSlots(const std::string& host, int slots);
Line hostRemove(const std::string& host);
Line hostApprove(const std::string& proposal);
// The mode is "ask", "auto" or "unattended"; above "ask" it is confirmed as "MODE HOST".
Line hostAdd(const std::string& host, const std::string& ssh, const std::string& mode, const std::string& label);
Line hostDeploy(const std::string& host);
// The hint, as typed, after "--" when it is not blank.
Line hostSetupPrompt(const std::string& runtime, const std::string& hint);
// "--when WHEN", "--include-orchestrators" when asked, then "--dry-run" or "--operator".
Line evacuate(const std::string& host, const std::string& when, bool includeOrchestrators, bool dryRun);
Words reap();

// Sessions: the start form and the two lane forms.
struct StartOptions {
    std::string name;
    std::string kind;  // passed as the role: "orchestrator", "agent", "lane", ...
    std::string host;
    std::string runtime;
    std::string cwd;
    std::string prompt;  // empty: the session starts idle
    bool worktree = false;
    std::vector<std::string> model;  // the model selection's own flags
};
Line start(const StartOptions& options);
// "lane", the role, the reference, the tier, the runtime, one "--" + flag per member (sorted),
// then the model flags.
Line lane(const std::string& role, const std::string& ref, const std::string& host, const std::string& tier,
          const std::string& runtime, std::vector<std::string> flags, const std::vector<std::string>& model);
// A plain command lane: everything after "--" is the lane's own command line.
Line laneRun(const std::string& name, const std::string& host, const std::vector<std::string>& command);

// Files: "upload" and the local paths, in order (the runner appends the host).
Line upload(const std::vector<std::string>& paths);

// Units
Line show(const std::string& unit);
Line peek(const std::string& unit);
// "stop", "close", "restart", "refresh" or "interrupt" of a unit.
Line unitVerb(const std::string& verb, const std::string& unit);
Line autoMode(const std::string& unit, bool on);
Line adoptInPlace(const std::string& pane);
Line adoptReparent(const std::string& pane, const std::string& name);
Line unitCommands(const std::string& unit, bool refresh = false);
Line rename(const std::string& unit, const std::string& name);
// "set", the unit, the changed model flags, "--apply" and "idle", "next-restart" or "now".
Line set(const std::string& unit, const std::vector<std::pair<std::string, std::string>>& flags,
         const std::string& apply);

// Chat
struct SendOptions {
    std::vector<std::string> attach;
    std::optional<std::string> attachRange;
    bool queue = false;
    bool draft = false;
};
Line send(const std::string& unit, const std::string& text, const SendOptions& options = {});
Line queueList(const std::string& unit);
Line queueReorder(const std::string& unit, const std::vector<std::string>& order, std::int64_t revision);
Line queueEdit(const std::string& unit, const std::string& message, std::int64_t revision, const std::string& text);
Line queueCancel(const std::string& unit, const std::string& message, std::int64_t revision);
Line waitReady(const std::string& unit);
Line transcriptTail(const std::string& unit, bool follow = false);
Line transcriptAround(const std::string& unit, const std::string& session, const std::string& id);
// "--session" goes last, and only in the context of a history hit.
Line transcriptBefore(const std::string& unit, const std::string& cursor, const std::optional<std::string>& session);
Line transcriptFull(const std::string& unit, const std::string& id, const std::optional<std::string>& session);

// Decisions
Line answerText(const std::string& decision, const std::string& text);
Line answerAccept(const std::string& decision);
Words answerAcceptAll();
Line resolveDecision(const std::string& decision);
Line dialog(const std::string& unit);
Line dialogChoose(const std::string& unit, int choice, const std::string& fingerprint);

// Moves
Line move(const std::string& host, const std::string& unit, const std::string& to, const std::string& when);
// `to` absent: against all hosts.
Line moveCheck(const std::string& host, const std::string& unit, const std::optional<std::string>& to);
Line moveShow(const std::string& id);
Line moveResume(const std::string& id);
Line moveRollback(const std::string& id);

// Models, providers, framework
Words modelsList();
Words modelsDefaults();
Line configGet(const std::string& key);
Line configSet(const std::string& key, const std::string& value);
// The value: tokens in decimal, a share of the window ending in "%", or "auto".
Line modelsCtx(const std::string& runtime, const std::string& value, const std::optional<std::string>& host);
Line modelsUse(const std::string& runtime, const std::string& model, const std::string& provider,
               const std::optional<std::string>& host);
Words providersList();
// The API key never goes on the command line: the caller writes it to standard input.
Line providersAdd(const std::string& id, const std::string& name, const std::string& baseURL,
                  const std::string& wireAPI);
// The same, then "--model" per model id and "--host HOST" when a host is given.
Line providersAdd(const std::string& id, const std::string& name, const std::string& baseURL,
                  const std::string& wireAPI, const std::vector<std::string>& models,
                  const std::optional<std::string>& host);
// "models", "test" or "rm" of a provider.
Line providerVerb(const std::string& verb, const std::string& id);
Words frameworkDescribe();
Words frameworkList();
Line frameworkUse(const std::string& id);
Words frameworkValidate();
Line frameworkSettings(const std::string& key, const std::string& value);

// History and streams
Line historyResume(const std::string& id);
Line historyForget(const std::string& id);
Words search(const std::string& query);
Words status(int interval);
Line attach(const std::string& host, const std::string& target, bool shell);

}  // namespace tolvane::CLICommands
