#pragma once

// The state trace of a preview run: the interface state as JSON, with the search fields, lists
// and first list cells of the screen, and the layout checks of the source list.

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Tolvane/Platform/ProcessEnvironment.h"

class QWidget;

namespace tolvane {

class TolvaneStore;
class ShellState;

namespace PreviewWindow {

struct TraceInput {
    std::string screen;
    QWidget* root = nullptr;  // the screen's hosting view
    QWidget* window = nullptr;
    const Environment* env = nullptr;
    TolvaneStore* store = nullptr;
    ShellState* shell = nullptr;
    std::function<std::optional<int>()> tourStep;  // none: the tour is not running
};

// Walks the views below `root`, depth first: every search field and list with its frame in
// the root's coordinates, and the first three cells of each list. On "sidebar-narrow" a list
// wider than its scroll area, scrolled sideways or starting left of the root is reported to
// the layout checks.
nlohmann::json walkViews(QWidget* root, const std::string& screen);

// The 29 keys of the trace.
nlohmann::json trace(const TraceInput& input);

// "12:28", "10:10" with no end line, "" with no start line.
std::string attachmentLines(std::optional<std::int64_t> start, std::optional<std::int64_t> end);

}  // namespace PreviewWindow
}  // namespace tolvane
