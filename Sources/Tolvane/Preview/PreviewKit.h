#pragma once

// Small steps that many preview screens share: the mock runner's fixture selectors, host frame
// edits, the chat session, and the shared shapes of a screen's steps.

#include <functional>
#include <string>

#include "Tolvane/Bridge/MockCLI.h"
#include "Tolvane/Model/HostStatus.h"
#include "Tolvane/Preview/PreviewSteps.h"

namespace tolvane {

class ChatSession;

namespace PreviewWindow::PreviewKit {

// Changes the mock runner's fixture selectors under its lock; any other runner is left alone.
void mock(TolvaneStore& store, const std::function<void(MockCLI::State&)>& change);
void transcriptFixture(TolvaneStore& store, std::string name);
void dialogFixture(TolvaneStore& store, std::string name);

ChatSession* chat(TolvaneStore& store);
// The first host of the store, or "studio".
std::string firstHost(const TolvaneStore& store);

// Edits every host frame, or one, in place; a host without a frame is skipped.
void editFrames(TolvaneStore& store, const std::function<void(const std::string&, HostStatus&)>& edit);
void editFrame(TolvaneStore& store, const std::string& host, const std::function<void(HostStatus&)>& edit);

// A screen that shows the main window after `change`.
Step root(std::function<void(Context&)> change = {});
// A screen that opens a unit by name, then runs `after`.
Step openedUnit(std::string name, std::function<void(Context&)> after = {});
// Shows the selected terminal target's terminal (true) or its conversation.
void terminalMode(Context& c, bool terminal);

}  // namespace PreviewWindow::PreviewKit
}  // namespace tolvane
