/*
 * Checks how a Decision's JSON turns into rows to choose from. One table ties the options, the
 * recommended label and the highest row together. A second decision then maps digits and rows back
 * to an option.
 */
#include <gtest/gtest.h>

#include "Tolvane/Model/DecisionChoices.h"
#include "Tolvane/Model/Record.h"

namespace tolvane {
namespace {

namespace DC = DecisionChoices;
using Words = std::vector<std::string>;

Decision decision(std::string_view json) { return *parseJSON<Decision>(json); }

TEST(DecisionChoices, AlternativesRecommendationAndNumbering) {
    struct Case {
        const char* json;
        Words alternatives;
        std::string label;
        int highest;
    };
    // A recommendation takes row 0 and moves the alternatives to rows 1 and up, so two
    // alternatives give highest row 2 with it and 1 without. Twelve options are cut to nine, rows
    // 0 to 8, and no options give -1.
    const Case cases[] = {
        {R"({"options":["Yes, deploy","No","Later"],"recommendation":"yes"})", {"No", "Later"}, "Yes, deploy", 2},
        {R"({"options":["Deny","Allow"]})", {"Deny", "Allow"}, "", 1},
        {R"({"options":["a","b"],"recommendation":"  "})", {"a", "b"}, "  ", 2},
        {R"({"options":[" ","Go"],"recommendation":"go"})", {" "}, "Go", 1},
        {R"({"options":["No"],"recommendation":"Yes","status":"moving"})", {"No"}, "Queue: Yes", 1},
        {R"({"options":["1","2","3","4","5","6","7","8","9","10","11","12"]})",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         "",
         8},
        {R"({})", {}, "", -1},
    };
    for (const Case& c : cases) {
        const Decision d = decision(c.json);
        EXPECT_EQ(DC::alternatives(d), c.alternatives) << c.json;
        // The empty label in rows without a recommendation is a filler and is not compared.
        if (DC::hasRecommendation(d)) {
            EXPECT_EQ(DC::recommendedLabel(d), c.label) << c.json;
        }
        EXPECT_EQ(DC::highestRow(d), c.highest) << c.json;
    }
    const Decision d = decision(R"({"options":["Yes","No","Later"],"recommendation":"yes"})");
    EXPECT_EQ(DC::alternativeForDigit(d, 1), "No");
    EXPECT_EQ(DC::alternativeForDigit(d, 3), std::nullopt);
    // Row 0 is the recommendation, so it yields no alternative, while digit 1 and row 1 both mean
    // "No".
    EXPECT_EQ(DC::alternativeForRow(d, 0), std::nullopt);
    EXPECT_EQ(DC::alternativeForRow(d, 2), "Later");
}

}  // namespace
}  // namespace tolvane
