#include <gtest/gtest.h>

#include "Tolvane/Model/Unicode.h"

namespace tolvane {
namespace {

TEST(ForeignLabel, ControlsAreShownAndDirectionIsContained) {
    const std::string fsi = "\u2068";
    const std::string pdi = "\u2069";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"box-a", "box-a"},
        {"caf\u00e9 \u2014 \u4e2d\u6587", "caf\u00e9 \u2014 \u4e2d\u6587"},
        // A name with a line feed stays one line; tabs, escapes and DEL are visible too.
        {"two\nlines", "two\u240alines"},
        {"a\tb\x1b[31m\x7f", "a\u2409b\u241b[31m\u2421"},
        // An override, or a stray isolate end that would close ours, is neutralised.
        {"box\u202eexe.txt", "box\ufffdexe.txt"},
        {"x\u2069\u202ey", "x\ufffd\ufffdy"},
        {"a\u2028b\xc2\x85", "a\ufffdb\ufffd"},
        // Right-to-left letters are isolated so they cannot reorder what follows the label.
        {"\u05e9\u05dc\u05d5\u05dd-1", fsi + "\u05e9\u05dc\u05d5\u05dd-1" + pdi},
        {"\u0645\u0631\u062d\u0628\u0627\n", fsi + "\u0645\u0631\u062d\u0628\u0627\u240a" + pdi},
        // Invalid UTF-8 never reaches the painter as is.
        {std::string("ok\xff\xc3", 4), "ok\ufffd\ufffd"},
        {std::string("nul\0end", 7), "nul\u2400end"},
    };
    for (const auto& c : cases) EXPECT_EQ(foreignLabel(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvane
