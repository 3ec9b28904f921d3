/*
 * Guards the static token table: its size, order, unique names, lookups and opacities. Code
 * elsewhere can rely on a token leading to its one row and on a name leading back to the same
 * token.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Tolvane/DesignSystem/ColorTokens.h"

namespace tolvane {

TEST(ColorTokens, TableHasThirtySixDistinctRowsInOrder) {
    const auto& rows = P::tokens();
    ASSERT_EQ(rows.size(), 36u);
    std::set<std::string_view> names;
    for (const auto& row : rows) names.insert(row.name);
    // A set drops duplicates, so a repeated name would make it smaller than the table.
    EXPECT_EQ(names.size(), 36u);
    EXPECT_EQ(rows.front().name, "canvas");
    EXPECT_EQ(rows[15].name, "accent");
    EXPECT_EQ(rows.back().name, "ansiWhite");
}

TEST(ColorTokens, TokenFindsItsOwnRow) {
    for (const auto& row : P::tokens()) {
        // Compares addresses, so token() must return a reference into the table; an equal copy
        // would fail.
        EXPECT_EQ(&P::token(row.token), &row) << row.name;
        EXPECT_EQ(P::tokenNamed(row.name), row.token) << row.name;
    }
    const P::Token& accent = P::token(P::TokenName::accent);
    EXPECT_EQ(accent, (P::Token{P::TokenName::accent, "accent", 0x4A58D8, 0x7C88F4, 1.0, 1.0}));
}

TEST(ColorTokens, NameLookupIsExact) {
    for (const char* bad : {"Accent", "accent ", "", "ACCENT", "text5"}) {
        EXPECT_FALSE(P::tokenNamed(bad).has_value()) << bad;
    }
}

TEST(ColorTokens, OnlySelectionAndScrimAreTranslucent) {
    for (const auto& row : P::tokens()) {
        // These two rows carry their own alpha for each side. A new translucent token needs a
        // branch here, or it fails the opaque check below.
        if (row.token == P::TokenName::selection) {
            EXPECT_EQ(row.lightAlpha, 0.22);
            EXPECT_EQ(row.darkAlpha, 0.3);
        } else if (row.token == P::TokenName::scrim) {
            EXPECT_EQ(row.lightAlpha, 0.2);
            EXPECT_EQ(row.darkAlpha, 0.45);
        } else {
            EXPECT_EQ(row.lightAlpha, 1.0) << row.name;
            EXPECT_EQ(row.darkAlpha, 1.0) << row.name;
        }
    }
}

}  // namespace tolvane
