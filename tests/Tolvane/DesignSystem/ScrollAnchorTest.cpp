/*
 * Checks that a list keeps its rows still on screen when rows are added or removed.
 * ScrollAnchor::capture() records the view before the change, and value() then looks up the new
 * tops to find the scroll position that puts the chosen row back where it was.
 */
#include <gtest/gtest.h>

#include <map>

#include "Tolvane/DesignSystem/ScrollAnchor.h"

namespace tolvane {
namespace {

using Rows = std::vector<ScrollAnchor::Row>;

// Rows of 100 with their ids, from the top of the list.
Rows anchorRowsOf(std::vector<std::string> ids) {
    Rows rows;
    int top = 0;
    for (auto& id : ids) {
        rows.push_back({std::move(id), top, 100});
        top += 100;
    }
    return rows;
}

ScrollAnchor::TopOf anchorTopsOf(const Rows& rows) {
    // The rows are captured by value, so the lookup stays valid after the caller's list is gone.
    return [rows](const std::string& id) -> std::optional<int> {
        for (const auto& row : rows)
            if (row.id == id) return row.top;
        return std::nullopt;
    };
}

TEST(ScrollAnchor, KeepsThePointedRowElseTheFirstInViewWhereItWas) {
    const Rows before = anchorRowsOf({"a", "b", "c", "d", "e", "f"});
    struct Case {
        const char* what;
        int value;                   // scrolled to, before
        std::optional<int> pointer;  // in the view, after
        Rows after;
        // Empty means there is nothing to hold on to, so no position is proposed.
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {"two rows arrive above", 150, std::nullopt, anchorRowsOf({"x", "y", "a", "b", "c", "d", "e", "f"}), 350},
        {"nothing changed", 150, std::nullopt, before, 150},
        {"the first row in view went", 150, std::nullopt, anchorRowsOf({"a", "c", "d", "e", "f"}), 50},
        {"the pointed row stays, not the first", 150, 180, anchorRowsOf({"a", "b", "x", "c", "d", "e", "f"}), 250},
        {"at the top the list stays at the top", 0, std::nullopt, anchorRowsOf({"x", "a", "b", "c"}), std::nullopt},
        {"at the top a pointed row stays", 0, 120, anchorRowsOf({"x", "a", "b", "c"}), 100},
        {"every row in view went", 150, std::nullopt, anchorRowsOf({"a", "x"}), std::nullopt},
    };
    for (const Case& c : cases) {
        // The view is 300 high. At 150 the first row in view is b, 50 px cut off; with two rows
        // above, its top moves from 100 to 300, which gives 350. A pointer at 180 is over 150 +
        // 180 = 330, so row d is kept: its top moves from 300 to 400, which gives 250.
        const ScrollAnchor anchor = ScrollAnchor::capture(c.value, 300, before);
        EXPECT_EQ(anchor.value(anchorTopsOf(c.after), c.pointer), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tolvane
