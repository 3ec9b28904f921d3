// Dragging units onto other hosts, files onto the shown terminal, and the explorer's switch.
#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

namespace {

// The parameters are taken by value because the coroutine may outlive the drop that started it.
QCoro::Task<void> deliver(QPointer<TolvaneStore> store, std::vector<std::string> paths, TermTarget target) {
    if (!store) co_return;
    co_await store->insertFiles(std::move(paths), std::move(target), FileDestination::terminal);
}

}  // namespace

void TolvaneStore::beginDrag(MoveSource source) {
    // The drag is set before the check starts, since preCheck compares drag_ with its own source
    // to decide whether the reply still matters.
    setDrag(source);
    setDropChecks({});
    preCheck(std::move(source));
}

QCoro::Task<void> TolvaneStore::preCheck(MoveSource source) {
    QPointer<TolvaneStore> self(this);
    const auto line = CLICommands::moveCheck(source.host, source.name, std::nullopt);
    if (!line) {
        show(line.error(), {"move", "check"}, std::nullopt);
        co_return;
    }
    const std::vector<std::string> args = *line;
    std::shared_ptr<CLIRunner> runner = cli_;
    Envelope reply = co_await runner->run(args, std::nullopt);
    // A reply for a drag that has ended or been replaced is dropped, so it cannot fill in checks
    // for another unit.
    if (!self || drag_ != source) co_return;
    if (reply.ok != true) {
        show(reply, args, std::nullopt);
        co_return;
    }
    const MoveCheckAll all = reply.data ? reply.data->decode<MoveCheckAll>().value_or(MoveCheckAll{}) : MoveCheckAll{};
    const std::vector<Check> sourceChecks =
        all.source && all.source->checks ? *all.source->checks : std::vector<Check>{};
    std::map<std::string, HostCheck> checks;
    for (const auto& [host, entry] : all.hosts.value_or(std::map<std::string, HostCheck>{})) {
        HostCheck merged = entry;
        // The source's checks go in front of each host's own, so one failing source check fails
        // every host: one source failure plus two passing host checks gives a list of three and
        // the verdict "fail".
        std::vector<Check> list = sourceChecks;
        for (const auto& check : entry.checks.value_or(std::vector<Check>{})) list.push_back(check);
        const bool failing =
            std::any_of(list.begin(), list.end(), [](const Check& c) { return grade(c) == gradeFail; });
        if (failing) merged.verdict = "fail";
        merged.checks = std::move(list);
        checks[host] = std::move(merged);
    }
    setDropChecks(std::move(checks));
}

// Opens the move sheet unless the checks already forbid the move. A drop made before the checks
// arrive finds no entry and goes on to the sheet.
void TolvaneStore::drop(const MoveSource& source, const std::string& host) {
    if (host == source.host) return;
    if (drag_ == source) {
        if (const auto entry = dropChecks_.find(host); entry != dropChecks_.end() && entry->second.verdict == "fail") {
            for (const auto& check : entry->second.checks.value_or(std::vector<Check>{})) {
                // Only a failure that is not marked leavable refuses the drop. That return leaves
                // the drag and its checks in place.
                if (grade(check) == gradeFail && check.leavable != true) {
                    Toast refusal;
                    refusal.message = entry->second.headline.value_or("Destination failed preflight");
                    refusal.error = true;
                    setToast(std::move(refusal), 6);
                    return;
                }
            }
        }
    }
    setSheet(AppSheet::move(PendingMove{source, host}));
    setDrag(std::nullopt);
    setDropChecks({});
}

void TolvaneStore::dropFiles(std::vector<std::string> paths) {
    if (!terminal_) return;
    // The target is copied at the moment of the drop, so switching terminals afterwards does not
    // redirect the files.
    deliver(QPointer<TolvaneStore>(this), std::move(paths), *terminal_);
}

void TolvaneStore::toggleExplorer() {
    setExplorerOpen(!explorerOpen_);
    // Runs after the setter, so the new state is what gets stored.
    if (!mock_) Preferences::standard().set("explorerOpen", explorerOpen_);
}

}  // namespace tolvane
