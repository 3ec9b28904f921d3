#include <QPointer>
#include <algorithm>

#include "Tolvane/Bridge/CLICommands.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

QCoro::Task<Envelope> TolvaneStore::machineBrief(std::string runtime, std::string hint) {
    const auto line = CLICommands::hostSetupPrompt(runtime, hint);
    if (!line) co_return line.error();
    std::shared_ptr<CLIRunner> runner = cli_;
    co_return co_await runner->run(*line, std::nullopt);
}

QCoro::Task<std::optional<Envelope>> TolvaneStore::startMachineSetup(std::string runtime, std::string brief) {
    if (mock_) co_return std::nullopt;
    QPointer<TolvaneStore> self(this);
    const auto local = std::find_if(inventory_.begin(), inventory_.end(),
                                    [](const InventoryHost& host) { return host.local == true; });
    CreateState state;
    state.kind = "orchestrator";
    state.host = local == inventory_.end() ? std::string("local") : local->id.value_or("local");
    state.runtime = std::move(runtime);
    state.cwd = "~";
    state.prompt = std::move(brief);
    auto launch = std::make_shared<SessionLaunch>(std::move(state));
    setPendingSession(launch);
    setTerminal(std::nullopt);
    co_await startSession(launch, false, false);
    if (!self) co_return launch->failure;
    if (launch->target) {
        launch->markSubmitted();
        touchLaunch(launch);
        // The new orchestrator shows as a chat, not as a terminal.
        setTerminalMode(launch->target->id(), false);
    }
    co_return launch->failure;
}

}  // namespace tolvane
