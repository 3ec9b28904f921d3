#pragma once

// The open panel that picks files to attach to a message.

#include <functional>
#include <string>
#include <vector>

namespace tolvane {

// Shows a file chooser and, when the operator confirms, calls `chosen` with the picked paths;
// cancelling calls nothing. Returns false when it has no window to show on.
using FileChooser = std::function<bool(std::function<void(std::vector<std::string>)> chosen)>;

namespace AttachmentPanel {
// A window-modal file dialog on the active window: several files, no folders.
FileChooser chooser();
}  // namespace AttachmentPanel

}  // namespace tolvane
