#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvane {

// The pages of the sidebar's page area, in display order.
enum class SidebarPage { needsYou, moves, history };

inline constexpr std::array<SidebarPage, 3> allSidebarPages = {SidebarPage::needsYou, SidebarPage::moves,
                                                               SidebarPage::history};

// "needs-you", "moves", "history".
std::string_view rawValue(SidebarPage page);
// The page with exactly this raw value (case-sensitive), or none.
std::optional<SidebarPage> sidebarPage(std::string_view raw);

// The identity of one sidebar row. Its key is what the panel selection stores and what the
// shortcut actions parse: a prefix, then the values joined by ":" without escaping.
struct RowID {
    struct UnitRow {
        std::string host;
        std::string name;  // the unit's display name
        bool operator==(const UnitRow&) const = default;
    };
    struct PaneRow {
        std::string host;
        std::string ref;  // the foreign pane's reference
        bool operator==(const PaneRow&) const = default;
    };
    struct HistoryRow {
        std::string host;
        std::string id;
        bool operator==(const HistoryRow&) const = default;
    };
    struct DecisionRow {
        std::string id;
        bool operator==(const DecisionRow&) const = default;
    };
    struct HostRow {
        std::string id;
        bool operator==(const HostRow&) const = default;
    };
    struct PageRow {
        SidebarPage page;
        bool operator==(const PageRow&) const = default;
    };
    using Value = std::variant<UnitRow, PaneRow, HistoryRow, DecisionRow, HostRow, PageRow>;

    Value value;

    static RowID unit(std::string host, std::string name) { return {UnitRow{std::move(host), std::move(name)}}; }
    static RowID pane(std::string host, std::string ref) { return {PaneRow{std::move(host), std::move(ref)}}; }
    static RowID history(std::string host, std::string id) { return {HistoryRow{std::move(host), std::move(id)}}; }
    static RowID decision(std::string id) { return {DecisionRow{std::move(id)}}; }
    static RowID host(std::string id) { return {HostRow{std::move(id)}}; }
    static RowID page(SidebarPage page) { return {PageRow{page}}; }

    // "unit:host:name", "pane:host:ref", "history:host:id", "decision:id", "host:id", "page:raw".
    std::string key() const;
    // Parses a key; a wrong prefix, a wrong number of pieces or an unknown page gives none.
    // The last piece keeps any further ":", so only a row's last value may contain one.
    static std::optional<RowID> fromKey(std::string_view key);

    template <class Row>
    const Row* as() const {
        return std::get_if<Row>(&value);
    }

    bool operator==(const RowID&) const = default;
};

}  // namespace tolvane

template <>
struct std::hash<tolvane::RowID> {
    std::size_t operator()(const tolvane::RowID& row) const noexcept;
};
