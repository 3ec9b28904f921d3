/*
 * Provides the pieces that screen steps are put together from: switches on the mock runner, edits
 * of host frames and makers of steps that end in the main window. openedUnit goes through root and
 * opens the unit first, so `after` already finds it activated.
 */
#include "Tolvane/Preview/PreviewKit.h"

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Conversation/ChatSession.h"
#include "Tolvane/Preview/PreviewFixtures.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow::PreviewKit {

using namespace PreviewFixtures;

void mock(TolvaneStore& store, const std::function<void(MockCLI::State&)>& change) {
    if (auto* runner = dynamic_cast<MockCLI*>(store.cli().get())) runner->withState(change);
}

void transcriptFixture(TolvaneStore& store, std::string name) {
    mock(store, [&](MockCLI::State& s) { s.transcriptFixture = name; });
}

void dialogFixture(TolvaneStore& store, std::string name) {
    mock(store, [&](MockCLI::State& s) { s.dialogFixture = name; });
}

ChatSession* chat(TolvaneStore& store) { return dynamic_cast<ChatSession*>(store.chat().get()); }

std::string firstHost(const TolvaneStore& store) {
    const auto hosts = store.hosts();
    return hosts.empty() ? "studio" : hosts.front();
}

void editFrames(TolvaneStore& store, const std::function<void(const std::string&, HostStatus&)>& edit) {
    auto frames = store.frames();
    // Works on a copy that is set once after the loop, so the edits of all hosts reach the store
    // together.
    for (auto& [host, frame] : frames) edit(host, frame);
    store.setFrames(std::move(frames));
}

void editFrame(TolvaneStore& store, const std::string& host, const std::function<void(HostStatus&)>& edit) {
    auto frames = store.frames();
    const auto it = frames.find(host);
    // Leaves before setFrames, so an unknown host causes no store update.
    if (it == frames.end()) return;
    edit(it->second);
    store.setFrames(std::move(frames));
}

// An empty function becomes an empty Prepare instead of being wrapped and called later.
Step root(std::function<void(Context&)> change) { return {change ? now(std::move(change)) : Prepare{}, makeRoot}; }

Step openedUnit(std::string name, std::function<void(Context&)> after) {
    return root([name, after](Context& c) {
        openUnit(c.store, c.shell, name);
        if (after) after(c);
    });
}

void terminalMode(Context& c, bool terminal) {
    // Applies to the terminal current at the call, so the unit has to be opened first; without a
    // terminal nothing happens.
    if (c.store.terminal()) c.store.setTerminalMode(c.store.terminal()->id(), terminal);
}

}  // namespace tolvane::PreviewWindow::PreviewKit
