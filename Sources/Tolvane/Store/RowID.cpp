/*
 * Turns row identities and sidebar pages into text and back. key and fromKey must agree on each
 * kind's prefix and number of values, because fromKey sorts by the number of pieces first and by
 * prefix second. A new kind of row therefore needs a change in both. Page names come from rawValue
 * in both directions, so each is spelled in one place.
 */
#include "Tolvane/Store/RowID.h"

#include <vector>

namespace tolvane {

std::string_view rawValue(SidebarPage page) {
    switch (page) {
    case SidebarPage::needsYou: return "needs-you";
    case SidebarPage::moves: return "moves";
    case SidebarPage::history: return "history";
    }
    return "needs-you";
}

// Searches allSidebarPages, so a page left out of that array has a raw value but cannot be parsed
// back.
std::optional<SidebarPage> sidebarPage(std::string_view raw) {
    for (SidebarPage page : allSidebarPages) {
        if (rawValue(page) == raw) return page;
    }
    return std::nullopt;
}

namespace {

// Joins several lambdas into one visitor for std::visit; a row type without a matching lambda
// fails to compile.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// At most three pieces: two splits from the left, empty pieces included.
std::vector<std::string_view> pieces(std::string_view key) {
    // "unit:a:b:c" gives "unit", "a" and "b:c". The pieces are views into the key and must not
    // outlive its text.
    std::vector<std::string_view> out;
    while (out.size() < 2) {
        const size_t colon = key.find(':');
        if (colon == std::string_view::npos) break;
        out.push_back(key.substr(0, colon));
        key.remove_prefix(colon + 1);
    }
    // The rest is added even when empty, so there is at least one piece and fromKey may read the
    // first unchecked.
    out.push_back(key);
    return out;
}

}  // namespace

std::string RowID::key() const {
    return std::visit(Overloaded{
                          [](const UnitRow& row) { return "unit:" + row.host + ":" + row.name; },
                          [](const PaneRow& row) { return "pane:" + row.host + ":" + row.ref; },
                          [](const HistoryRow& row) { return "history:" + row.host + ":" + row.id; },
                          [](const DecisionRow& row) { return "decision:" + row.id; },
                          [](const HostRow& row) { return "host:" + row.id; },
                          [](const PageRow& row) { return "page:" + std::string(rawValue(row.page)); },
                      },
                      value);
}

std::optional<RowID> RowID::fromKey(std::string_view key) {
    const auto parts = pieces(key);
    const std::string_view kind = parts[0];
    if (parts.size() == 3) {
        std::string host(parts[1]);
        std::string last(parts[2]);
        if (kind == "unit") return unit(std::move(host), std::move(last));
        if (kind == "pane") return pane(std::move(host), std::move(last));
        if (kind == "history") return history(std::move(host), std::move(last));
        return std::nullopt;
    }
    if (parts.size() == 2) {
        if (kind == "decision") return decision(std::string(parts[1]));
        if (kind == "host") return host(std::string(parts[1]));
        if (kind == "page") {
            // An unknown page name falls through to the empty result below.
            if (auto shown = sidebarPage(parts[1])) return page(*shown);
        }
    }
    return std::nullopt;
}

}  // namespace tolvane

std::size_t std::hash<tolvane::RowID>::operator()(const tolvane::RowID& row) const noexcept {
    // The key is unique per case and values, except where a value holds ":"; equal rows
    // always give equal keys, which is all a hash needs.
    return std::hash<std::string>{}(std::to_string(row.value.index()) + "/" + row.key());
}
