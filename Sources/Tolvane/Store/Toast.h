#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tolvane {

// The store's one transient message. Not comparable: every assignment is a change.
struct Toast {
    std::string message;
    std::optional<std::string> hint;
    std::optional<std::string> command;  // a command line to copy (failures)
    bool error = false;                  // error toasts stay until replaced or dismissed
    std::function<void()> retry;
    std::string retryLabel = "Confirm";
    std::function<void()> undo;
    std::string undoLabel = "Undo";
    bool undoTakesFocus = false;
};

}  // namespace tolvane
