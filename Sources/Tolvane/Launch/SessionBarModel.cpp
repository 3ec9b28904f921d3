/*
 * Derives the session bar's texts, choices and lane form from a launch draft, plus the store or
 * framework where one is passed in. The functions keep no state and take their inputs as const, so
 * a change comes back as a new value. The shown model and the host's model list meet in the model
 * display, which also supplies the model chip's text. Chip cycling walks the list of editable
 * chips, and the retry host is found by testing the store's hosts one by one.
 */
#include "Tolvane/Launch/SessionBarModel.h"

#include <algorithm>

#include "Tolvane/Store/FileEntry.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::SessionBarModel {

// A busy launch locks the whole row, and a submitted one leaves at most the model open. The model
// needs a runtime, since its choices are looked up by runtime. The order here is also the order
// cycled() steps through.
std::vector<std::string> editableChips(const SessionLaunch& launch) {
    if (launch.busy) return {};
    const bool runtime = !launch.state.runtime.empty();
    if (launch.submitted) return runtime ? std::vector<std::string>{"model"} : std::vector<std::string>{};
    std::vector<std::string> out{"kind", "runtime", "host", "folder"};
    if (runtime) out.push_back("model");
    return out;
}

std::vector<ModelEntry> models(const SessionLaunch& launch) {
    for (const auto& entry : launch.roster.hosts.value_or(std::vector<HostRoster>{})) {
        // Entries without an id are passed over. The first entry with the draft's host decides
        // alone: if it lacks the runtime, the result is empty and later duplicates are not tried.
        if (!entry.id || *entry.id != launch.state.host) continue;
        if (!entry.runtimes) return {};
        const auto runtime = entry.runtimes->find(launch.state.runtime);
        if (runtime == entry.runtimes->end()) return {};
        return runtime->second.models.value_or(std::vector<ModelEntry>{});
    }
    return {};
}

// The draft's own choice wins, then the resolved model, then the default for this runtime and
// kind. Id and provider are taken from the same source, so a provider is never paired with another
// source's model.
std::pair<std::string, std::string> shownModel(const SessionLaunch& launch) {
    if (!launch.state.model.model.empty()) return {launch.state.model.model, launch.state.model.provider};
    if (!launch.resolvedModel.model.empty()) return {launch.resolvedModel.model, launch.resolvedModel.provider};
    if (const auto defaults = row(launch.defaults, launch.state.runtime, launch.state.kind)) {
        return {defaults->model.value_or(""), defaults->provider.value_or("")};
    }
    return {"", ""};
}

ModelDisplay modelDisplay(const SessionLaunch& launch) {
    const auto [id, provider] = shownModel(launch);
    return ModelDisplay::make(id, provider, launch.state.runtime, models(launch));
}

std::string chipValue(const SessionLaunch& launch, const std::string& id, const TolvaneStore& store) {
    const CreateState& s = launch.state;
    if (id == "kind") return capitalized(s.kind);
    if (id == "runtime") return s.runtime.empty() ? std::string("Runtime") : runtimeDisplayName(s.runtime);
    if (id == "host") return store.label(s.host);
    if (id == "folder") return FileEntry::abbreviated(s.cwd.empty() ? std::string("~") : s.cwd);
    // Any id not matched above lands here, not just "model".
    return modelDisplay(launch).name.toStdString();
}

std::string foldedSummary(const SessionLaunch& launch) {
    std::string out = capitalized(launch.state.kind);
    if (!launch.state.runtime.empty()) out += " \u00B7 " + runtimeDisplayName(launch.state.runtime);
    return out;
}

std::optional<std::string> failureHint(const Envelope& failure) {
    if (!failure.error) return std::nullopt;
    const CLIError& error = *failure.error;
    // The error's own hint outranks the texts chosen by code, and details come last. A "timeout"
    // carrying details but no hint therefore shows the connection advice, not the details.
    if (error.hint) return error.hint;
    const std::string code = error.code.value_or("");
    if (code == "runtime_not_installed" || code == "runtime_logged_out") {
        return "Choose an installed, signed-in runtime or try another host.";
    }
    if (code == "no_capacity") {
        return "Raise this host's limit in Settings \u203A Hosts, stop an idle session, or try another host.";
    }
    if (code == "unreachable" || code == "timeout")
        return "Check the host connection, then retry or choose another host.";
    if (error.details) return error.details->display();
    return std::nullopt;
}

bool canTake(const SessionLaunch& launch, const std::string& host, const TolvaneStore& store) {
    if (host == launch.state.host) return false;
    const auto frame = store.frames().find(host);
    if (frame == store.frames().end()) return false;
    const HostStatus& status = frame->second;
    if (status.reachable == false) return false;
    std::optional<std::vector<std::string>> accepts;
    for (const auto& entry : store.inventory()) {
        if (entry.id == host) {
            accepts = entry.accepts;
            break;
        }
    }
    // The inventory's list takes precedence and the reported capacity only fills in when it is
    // absent. A list that is present but empty refuses every kind, while no list at all refuses
    // none.
    if (!accepts && status.capacity) accepts = status.capacity->accepts;
    if (accepts && std::find(accepts->begin(), accepts->end(), launch.state.kind) == accepts->end()) return false;
    // Without a slot count the host is treated as having no limit.
    if (!status.capacity || !status.capacity->slots) return true;
    // Reserved places count as taken: 2 used and 1 reserved fit under 4 slots, but not under 3.
    return status.capacity->used.value_or(0) + status.capacity->reserved.value_or(0) < *status.capacity->slots;
}

std::optional<std::string> retryHost(const SessionLaunch& launch, const TolvaneStore& store) {
    for (const auto& host : store.hosts()) {
        if (canTake(launch, host, store)) return host;
    }
    return std::nullopt;
}

std::string retryRuntime(const SessionLaunch& launch) { return launch.state.runtime == "claude" ? "codex" : "claude"; }

std::optional<std::string> cycled(const SessionLaunch& launch, const std::optional<std::string>& current, int step) {
    const auto chips = editableChips(launch);
    if (chips.empty()) return std::nullopt;
    const int n = static_cast<int>(chips.size());
    const auto at = current ? std::find(chips.begin(), chips.end(), *current) : chips.end();
    // With no current chip, or one that is no longer editable, a forward step enters at the first
    // chip and any other at the last.
    if (at == chips.end()) return step < 1 ? chips.back() : chips.front();
    const int i = static_cast<int>(at - chips.begin());
    // The remainder of a negative number is negative in C++, hence the second round. From "kind"
    // (0 of 5) a step of -1 gives -1, then 4, which is "model".
    return chips[static_cast<size_t>(((i + step) % n + n) % n)];
}

std::string newSessionSummary(const SessionLaunch& launch, const TolvaneStore& store) {
    std::vector<std::string> parts{"New " + launch.state.kind, runtimeDisplayName(launch.state.runtime),
                                   store.label(launch.state.host), FileEntry::abbreviated(launch.state.cwd)};
    std::string out;
    for (const auto& part : parts) {
        // Skipping empty parts before the separator is added keeps a stray dot out of the line.
        if (part.empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += part;
    }
    return out;
}

}  // namespace tolvane::SessionBarModel

namespace tolvane::SessionBarModel {

bool validLane(const SessionLaunch& launch, const FrameworkDescribe& framework) {
    const auto roles = laneRoles(framework);
    const auto role =
        std::find_if(roles.begin(), roles.end(), [&](const Role& r) { return r.name && *r.name == launch.state.role; });
    if (role == roles.end()) return false;
    // A role whose reference type is "none" passes whatever the reference field holds.
    if (role->ref && role->ref->type == "none") return true;
    return accepts(*role, launch.state.ref);
}

CreateState laneState(const SessionLaunch& launch, const FrameworkDescribe& framework) {
    CreateState next = launch.state;
    next.kind = "lane";
    const auto first = next.ref.find_first_not_of(" \t\r\n\v\f");
    // A blank reference must be caught first, because substr throws when started at npos. For "
    // ab " first is 2 and the last kept character is at 3, so the length is 2.
    next.ref = first == std::string::npos
                   ? std::string()
                   : next.ref.substr(first, next.ref.find_last_not_of(" \t\r\n\v\f") - first + 1);
    // A role already set is kept even if the framework doesn't know it; validLane is the check for
    // that.
    if (next.role.empty()) {
        const auto roles = laneRoles(framework);
        next.role = roles.empty() ? std::string() : roles.front().name.value_or("");
    }
    return next;
}

}  // namespace tolvane::SessionBarModel
