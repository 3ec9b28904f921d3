#include "Tolvane/Sidebar/SidebarDrag.h"

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::SidebarDrag {

namespace {

constexpr std::string_view mark = "tolvane-move";

// A started drag asks the backend which hosts would take the unit; a drop goes through the
// store, which refuses a destination whose preflight already failed and else opens the sheet.
void storeBeginDrag(TolvaneStore& store, const MoveSource& source) { store.beginDrag(source); }

void storeDrop(TolvaneStore& store, const MoveSource& source, const std::string& to) { store.drop(source, to); }

}  // namespace

std::string payload(const MoveSource& source) { return std::string(mark) + "\t" + source.host + "\t" + source.name; }

std::optional<MoveSource> decode(std::string_view text) {
    const size_t first = text.find('\t');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = text.find('\t', first + 1);
    if (second == std::string_view::npos || text.find('\t', second + 1) != std::string_view::npos) return std::nullopt;
    const auto head = text.substr(0, first);
    const auto host = text.substr(first + 1, second - first - 1);
    const auto name = text.substr(second + 1);
    if (head != mark || host.empty() || name.empty()) return std::nullopt;
    return MoveSource{std::string(host), std::string(name)};
}

Hooks& hooks() {
    static Hooks installed{storeBeginDrag, storeDrop};
    return installed;
}

void begin(TolvaneStore& store, const MoveSource& source) {
    if (hooks().begin) hooks().begin(store, source);
}

void drop(TolvaneStore& store, const MoveSource& source, const std::string& to) {
    if (hooks().drop) hooks().drop(store, source, to);
}

}  // namespace tolvane::SidebarDrag
