/*
 * Builds the word lists of the backend commands without running anything. A function that can be
 * refused returns a Line: its steps chain on a CommandLine, and the closing words() gives either
 * the list or the refusal, so no builder checks between steps. The order of the calls is the order
 * of the words, which matters for positional ones. CLIArgs::full adds "--host" and "--json" only
 * when they are absent, so a builder that writes one of them itself has the last say on it.
 */
#include "Tolvane/Bridge/CLICommands.h"

#include <algorithm>

namespace tolvane::CLICommands {

namespace {

std::string number(int value) { return std::to_string(value); }

}  // namespace

// A refused line holds an Envelope, and reading `*line` then would be undefined, so the test comes
// first.
Words shown(const Line& line) { return line ? *line : Words{}; }

Words version() { return {"version"}; }
Words doctor() { return {"doctor"}; }
Words init() { return {"init"}; }
Words tick() { return {"tick"}; }
// A path that begins with "-" is not refused here: as an option value it is joined, so "-x" goes
// out as "--app=-x".
Line serverRehostApp(const std::string& appPath) {
    return CommandLine{"server", "rehost", "app"}.option("--app", appPath).words();
}
Words serverRehostCLI() { return {"server", "rehost", "cli"}; }
// The first word "tour" gives this command a default limit of 120 seconds in CLIArgs::timeout
// instead of 30.
Words tourSelfTest() { return {"tour", "--runtime", "stub"}; }
Words runtimesList() { return {"runtimes", "ls"}; }
Line runtimesSignIn(const std::string& runtime) { return CommandLine{"runtimes", "sign-in"}.name(runtime).words(); }
Line runtimesSignInStatus(const std::string& runtime) {
    return CommandLine{"runtimes", "sign-in-status"}.name(runtime).words();
}

Words hostList() { return {"host", "ls"}; }
Line hostShow(const std::string& host) { return CommandLine{"host", "show"}.name(host).words(); }
// The pair "host check" is matched by CLIArgs::timeout for its 120 second limit, so changing
// either word here would drop the command to 30.
Line hostCheck(const std::string& host) { return CommandLine{"host", "check"}.name(host).words(); }
Line hostSetPermissions(const std::string& host, const std::string& mode) {
    return CommandLine{"host", "set"}.name(host).option("--permissions", mode).words();
}
Line hostSetPermissions(const std::string& host, const std::string& mode, const std::string& apply, bool dryRun,
                        bool confirm) {
    CommandLine line{"host", "set"};
    line.name(host).option("--permissions", mode).option("--apply", apply);
    // A dry run wins over `confirm`, and with both false neither flag is written. The confirmation
    // is a single word with a space in it: mode "auto" and host "h1" give "auto h1".
    if (dryRun) line.add("--dry-run");
    else if (confirm) line.option("--confirm", mode + " " + host);
    return line.words();
}
Line hostSetSlots(const std::string& host, int slots) {
    return CommandLine{"host", "set"}.name(host).option("--slots", number(slots)).words();
}
Line hostRemove(const std::string& host) { return CommandLine{"host", "rm"}.name(host).add("--force").words(); }
Line hostAdd(const std::string& host, const std::string& ssh, const std::string& mode, const std::string& label) {
    CommandLine line{"host", "add"};
    line.name(host).option("--ssh", ssh).option("--permissions", mode);
    if (!label.empty()) line.option("--label", label);
    // The comparison is exact, so every mode string other than "ask" carries the confirmation,
    // "auto" on host "h1" as the one word "auto h1".
    if (mode != "ask") line.option("--confirm", mode + " " + host);
    return line.words();
}
Line hostDeploy(const std::string& host) { return CommandLine{"host", "deploy"}.name(host).words(); }
Line hostSetupPrompt(const std::string& runtime, const std::string& hint) {
    CommandLine line{"host", "setup-prompt"};
    line.option("--runtime", runtime);
    // The blank test only decides whether the hint is sent; it trims nothing, so " fast " keeps
    // its spaces. The hint stays one word, and after "--" it may begin with "-".
    if (hint.find_first_not_of(" \t\n\r\v\f") != std::string::npos) line.rest({hint});
    return line.words();
}
// CLIArgs::timeout matches the pair "host approve" and allows it 600 seconds, the longest default
// limit.
Line hostApprove(const std::string& proposal) {
    return CommandLine{"host", "approve"}.name(proposal).add("--operator").words();
}
Line evacuate(const std::string& host, const std::string& when, bool includeOrchestrators, bool dryRun) {
    CommandLine line{"evacuate"};
    line.name(host).option("--when", when);
    if (includeOrchestrators) line.add("--include-orchestrators");
    // Exactly one of the two flags goes in, so a dry run never carries "--operator".
    line.add(dryRun ? "--dry-run" : "--operator");
    return line.words();
}
Words reap() { return {"reap"}; }

// Empty optional fields leave their words out instead of sending empty ones, while the role and
// host are written in every case. Name "a", kind "agent" and host "h1" with the rest empty give:
// start a --role agent --host h1 --idle. Since "--host" is in the line, a host given to the runner
// is not appended.
Line start(const StartOptions& o) {
    CommandLine line{"start"};
    if (!o.name.empty()) line.name(o.name);
    line.option("--role", o.kind).option("--host", o.host);
    if (!o.runtime.empty()) line.option("--runtime", o.runtime);
    // The idle flag and the prompt further down test the same field in opposite ways, so a line
    // has one or the other, never both.
    if (o.prompt.empty()) line.add("--idle");
    if (!o.cwd.empty()) line.option("--cwd", o.cwd);
    if (!o.prompt.empty()) line.option("--prompt", o.prompt);
    if (o.worktree) line.add("--worktree");
    // Added as fixed words, without the refusal that outside names get: these are flags, and
    // name() would refuse them for their leading "-". The caller must therefore build them itself.
    for (const auto& word : o.model) line.add(word);
    return line.words();
}
Line lane(const std::string& role, const std::string& ref, const std::string& host, const std::string& tier,
          const std::string& runtime, std::vector<std::string> flags, const std::vector<std::string>& model) {
    CommandLine line{"lane"};
    line.name(role);
    // The reference is the second positional word, after the role. An absent one is skipped, so no
    // empty word takes its place.
    if (!ref.empty()) line.name(ref);
    line.option("--host", host);
    if (!tier.empty()) line.option("--tier", tier);
    if (!runtime.empty()) line.option("--runtime", runtime);
    // `flags` was taken by value, so sorting leaves the caller's list alone. The same set gives
    // the same line in whatever order it arrives: {"b", "a"} becomes "--a", "--b". Duplicates
    // stay.
    std::sort(flags.begin(), flags.end());
    for (const auto& flag : flags) line.add("--" + flag);
    for (const auto& word : model) line.add(word);
    return line.words();
}
// "--json" has to stand before rest(): CLIArgs::full stops looking at "--", so it finds this one
// and adds no second. A "--json" inside `command` belongs to the lane's own command and does not
// count as ours.
Line laneRun(const std::string& name, const std::string& host, const std::vector<std::string>& command) {
    return CommandLine{"lane", "run"}.name(name).option("--host", host).add("--json").rest(command).words();
}

Line upload(const std::vector<std::string>& paths) {
    CommandLine line{"upload"};
    // One path that begins with "-" fails the whole upload, not just that file. An empty list
    // gives the bare word "upload".
    for (const auto& path : paths) line.name(path);
    return line.words();
}

Line show(const std::string& unit) { return CommandLine{"show"}.name(unit).words(); }
Line peek(const std::string& unit) { return CommandLine{"peek"}.name(unit).option("--lines", "200").words(); }
// The verb goes in as a fixed word and is not checked, so it must come from our own code; only the
// unit can be refused.
Line unitVerb(const std::string& verb, const std::string& unit) { return CommandLine{verb}.name(unit).words(); }
Line autoMode(const std::string& unit, bool on) {
    return CommandLine{"auto"}.name(unit).add(on ? "on" : "off").words();
}
Line adoptInPlace(const std::string& pane) { return CommandLine{"adopt"}.name(pane).add("--in-place").words(); }
// The pane is positional and can be refused, but the new name is an option value: "-x" is sent as
// "--as=-x", where rename() would refuse the same name.
Line adoptReparent(const std::string& pane, const std::string& name) {
    return CommandLine{"adopt"}
        .name(pane)
        .add("--reparent")
        .option("--role", "orchestrator")
        .option("--as", name)
        .option("--wait", "14400")
        .words();
}
// Both words are positional, so their order tells the unit from its new name, and a leading "-" in
// either one fails the line.
Line rename(const std::string& unit, const std::string& name) {
    return CommandLine{"rename"}.name(unit).name(name).words();
}
Line set(const std::string& unit, const std::vector<std::pair<std::string, std::string>>& flags,
         const std::string& apply) {
    CommandLine line{"set"};
    line.name(unit);
    // The pairs are written in the order given and are not merged, so a flag that occurs twice is
    // sent twice. With no pairs the line holds just the unit and "--apply".
    for (const auto& [flag, value] : flags) line.option(flag, value);
    return line.option("--apply", apply).words();
}
Line unitCommands(const std::string& unit, bool refresh) {
    CommandLine line{"unit-commands"};
    line.name(unit);
    if (refresh) line.add("--refresh");
    return line.words();
}

// The text is an option value, so a message such as "-hi" is sent as "--text=-hi" and not refused.
// Each attachment repeats "--attach" in the given order, and the queue and draft flags are tested
// independently, so both can appear.
Line send(const std::string& unit, const std::string& text, const SendOptions& options) {
    CommandLine line{"send"};
    line.name(unit).option("--text", text);
    for (const auto& path : options.attach) line.option("--attach", path);
    if (options.attachRange) line.option("--attach-range", *options.attachRange);
    if (options.queue) line.add("--queue");
    if (options.draft) line.add("--draft");
    return line.words();
}
Line queueList(const std::string& unit) { return CommandLine{"queue", "ls"}.name(unit).words(); }
// The ids follow the unit as positional words, so their sequence in the line is the new order, and
// a single id that begins with "-" fails it as a whole. The revision comes after them as an option
// and cannot be taken for an id.
Line queueReorder(const std::string& unit, const std::vector<std::string>& order, std::int64_t revision) {
    CommandLine line{"queue", "reorder"};
    line.name(unit);
    for (const auto& id : order) line.name(id);
    return line.option("--revision", std::to_string(revision)).words();
}
// Unit and message id are positional, in that order. The new text is an option value and may begin
// with "-" without being refused.
Line queueEdit(const std::string& unit, const std::string& message, std::int64_t revision, const std::string& text) {
    return CommandLine{"queue", "edit"}
        .name(unit)
        .name(message)
        .option("--revision", std::to_string(revision))
        .option("--text", text)
        .words();
}
Line queueCancel(const std::string& unit, const std::string& message, std::int64_t revision) {
    return CommandLine{"queue", "cancel"}
        .name(unit)
        .name(message)
        .option("--revision", std::to_string(revision))
        .words();
}
Line waitReady(const std::string& unit) {
    return CommandLine{"wait"}.name(unit).option("--until", "ready").option("--timeout", "45").words();
}
Line transcriptTail(const std::string& unit, bool follow) {
    CommandLine line{"transcript"};
    line.name(unit).option("--tail", "200");
    if (follow) line.add("--follow");
    return line.words();
}
Line transcriptAround(const std::string& unit, const std::string& session, const std::string& id) {
    return CommandLine{"transcript"}
        .name(unit)
        .option("--session", session)
        .option("--around", id)
        .option("--tail", "40")
        .words();
}
Line transcriptBefore(const std::string& unit, const std::string& cursor, const std::optional<std::string>& session) {
    CommandLine line{"transcript"};
    line.name(unit).option("--tail", "100").option("--before", cursor);
    // Only an absent session leaves the option out; a present but empty string is still written as
    // a value.
    if (session) line.option("--session", *session);
    return line.words();
}
Line transcriptFull(const std::string& unit, const std::string& id, const std::optional<std::string>& session) {
    CommandLine line{"transcript"};
    line.name(unit).option("--full", id);
    if (session) line.option("--session", *session);
    return line.words();
}

Line answerText(const std::string& decision, const std::string& text) {
    return CommandLine{"answer"}.name(decision).option("--text", text).add("--operator").words();
}
Line answerAccept(const std::string& decision) {
    return CommandLine{"answer"}.name(decision).add("--accept").add("--operator").words();
}
Words answerAcceptAll() { return {"answer", "--accept-all", "--operator"}; }
Line resolveDecision(const std::string& decision) {
    return CommandLine{"decisions", "resolve"}.name(decision).add("--operator").words();
}
Line dialog(const std::string& unit) { return CommandLine{"dialog"}.name(unit).words(); }
// The choice is turned into decimal digits as given, with no range check here. The fingerprint
// goes beside it as an option value, so one that begins with "-" is joined to its option.
Line dialogChoose(const std::string& unit, int choice, const std::string& fingerprint) {
    return CommandLine{"dialog"}
        .name(unit)
        .option("--choose", number(choice))
        .option("--fingerprint", fingerprint)
        .add("--operator")
        .words();
}

namespace {
// host:name; refused when the host makes the word read as an option.
CommandLine& hostUnit(CommandLine& line, const std::string& host, const std::string& unit) {
    // The check sees the joined word, so only its start matters: host "h1" and unit "-x" give
    // "h1:-x", which passes, while host "-h" is refused.
    return line.name(host + ":" + unit);
}
}  // namespace

Line move(const std::string& host, const std::string& unit, const std::string& to, const std::string& when) {
    // The line needs a name because hostUnit() takes a non-const reference, which a temporary
    // cannot bind to. The reference it returns is to this local, and words() returns by value, so
    // nothing points into it after the return.
    CommandLine line{"move"};
    return hostUnit(line, host, unit).option("--to", to).option("--when", when).words();
}
Line moveCheck(const std::string& host, const std::string& unit, const std::optional<std::string>& to) {
    CommandLine line{"move", "check"};
    // Only an absent target becomes "all"; an empty string is passed on as it is.
    return hostUnit(line, host, unit).option("--to", to.value_or("all")).words();
}
Line moveShow(const std::string& id) { return CommandLine{"move", "show"}.name(id).words(); }
Line moveResume(const std::string& id) { return CommandLine{"move", "resume"}.name(id).words(); }
Line moveRollback(const std::string& id) { return CommandLine{"move", "rollback"}.name(id).words(); }

Words modelsList() { return {"models", "ls"}; }
Words modelsDefaults() { return {"models", "defaults"}; }
Line configGet(const std::string& key) { return CommandLine{"config", "get"}.name(key).words(); }
// The value is positional, so one that begins with "-" is refused, even a negative number.
// frameworkSettings() accepts such a value because it puts it after "--".
Line configSet(const std::string& key, const std::string& value) {
    return CommandLine{"config", "set"}.name(key).value(value).words();
}
Line modelsCtx(const std::string& runtime, const std::string& value, const std::optional<std::string>& host) {
    CommandLine line{"models", "ctx"};
    line.name(runtime).value(value);
    if (host) line.option("--host", *host);
    return line.words();
}
Line modelsUse(const std::string& runtime, const std::string& model, const std::string& provider,
               const std::optional<std::string>& host) {
    CommandLine line{"models", "use"};
    line.name(runtime).name(model).option("--provider", provider);
    // A host written here takes precedence over the one given to the runner, because CLIArgs::full
    // appends its own only when the words have none. Without it, the runner's host applies.
    if (host) line.option("--host", *host);
    return line.words();
}
Words providersList() { return {"providers", "ls"}; }
Line providersAdd(const std::string& id, const std::string& name, const std::string& baseURL,
                  const std::string& wireAPI) {
    return CommandLine{"providers", "add"}
        .name(id)
        .option("--name", name)
        .option("--base-url", baseURL)
        .option("--wire-api", wireAPI)
        .add("--stdin")
        .words();
}
// With no models and no host this gives the same words as the shorter overload, so the two must be
// kept in step. Each model repeats "--model" in the given order. "--stdin" goes with a run that
// supplies input, such as CLIRunner::runInput.
Line providersAdd(const std::string& id, const std::string& name, const std::string& baseURL,
                  const std::string& wireAPI, const std::vector<std::string>& models,
                  const std::optional<std::string>& host) {
    CommandLine line{"providers", "add"};
    line.name(id).option("--name", name).option("--base-url", baseURL).option("--wire-api", wireAPI).add("--stdin");
    for (const auto& model : models) line.option("--model", model);
    if (host) line.option("--host", *host);
    return line.words();
}
// The verb is a fixed word from our own code and is not checked; the provider id can be refused.
Line providerVerb(const std::string& verb, const std::string& id) {
    return CommandLine{"providers", verb}.name(id).words();
}
Words frameworkDescribe() { return {"framework", "describe"}; }
Words frameworkList() { return {"framework", "ls"}; }
Line frameworkUse(const std::string& id) { return CommandLine{"framework", "use"}.name(id).words(); }
Words frameworkValidate() { return {"framework", "validate"}; }
Line frameworkSettings(const std::string& key, const std::string& value) {
    // A setting's value may begin with "-" (a negative number): it follows "--".
    return CommandLine{"framework", "settings"}.name(key).rest({value}).words();
}

Line historyResume(const std::string& id) { return CommandLine{"history", "resume"}.name(id).words(); }
Line historyForget(const std::string& id) { return CommandLine{"history", "forget"}.name(id).words(); }
// Reading the result without a test relies on nothing here being refusable: the limit is a
// constant and the query goes through rest(). Adding a name() or value() step would break that,
// and the return type would have to become Line.
Words search(const std::string& query) {
    // After "--" the query is never read as an option, whatever it starts with.
    return *CommandLine{"search"}.option("--limit", "30").rest({query}).words();
}
// Both "--host all" and "--json" are already in the list, so CLIArgs::full adds neither, and a
// host passed along with these words has no effect.
Words status(int interval) { return {"status", "--host", "all", "--watch", "--interval", number(interval), "--json"}; }
// The host is part of the target word, so host "h1" and target "a" give "h1:a", and no "--host" is
// written here.
Line attach(const std::string& host, const std::string& target, bool shell) {
    CommandLine line{"attach"};
    hostUnit(line, host, target);
    if (shell) line.add("--shell");
    return line.words();
}

}  // namespace tolvane::CLICommands
