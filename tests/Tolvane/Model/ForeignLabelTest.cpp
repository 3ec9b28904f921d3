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
        // A direction mark fixes the order of right-to-left text: it stays, inside the isolate.
        {"\u05d0\u05d1 2\u200f", fsi + "\u05d0\u05d1 2\u200f" + pdi},
        {"\u0627\u061c-1", fsi + "\u0627\u061c-1" + pdi},
        {"build\u200e", fsi + "build\u200e" + pdi},
        {"\u200f", fsi + "\u200f" + pdi},
        // Invalid UTF-8 never reaches the painter as is.
        {std::string("ok\xff\xc3", 4), "ok\ufffd\ufffd"},
        {std::string("nul\0end", 7), "nul\u2400end"},
    };
    for (const auto& c : cases) EXPECT_EQ(foreignLabel(c.in), c.out) << c.in;
}

// Characters that draw nothing would let two names look the same, or a name look empty: each
// shows as U+FFFD.
TEST(ForeignLabel, InvisibleCharactersAreShown) {
    const char* invisible[] = {
        "\u200b", "\u200c",     "\u200d",     "\u2060",     "\u2061",     "\u2064",     "\ufeff",
        "\u00ad", "\u034f",     "\u180e",     "\u17b4",     "\u206a",     "\u3164",     "\u115f",
        "\u1160", "\uffa0",     "\ufff9",     "\ufffb",     "\U000e0001", "\U000e0041", "\U000e007f",
        "\u2800", "\U0001bca0", "\U0001bca3", "\U000e0100", "\U000e01ef",
    };
    for (const char* c : invisible) {
        EXPECT_EQ(foreignLabel(std::string("build") + c + "-auth"), "build\ufffd-auth") << c;
        EXPECT_EQ(foreignLabel(std::string(c) + c), "\ufffd\ufffd") << c;
    }
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        // A joiner inside an emoji sequence draws one picture and stays, with skin tones and
        // presentation selectors on the way; anywhere else it is shown.
        {"\U0001f469\u200d\U0001f4bb dev", "\U0001f469\u200d\U0001f4bb dev"},
        {"\U0001f469\U0001f3fd\u200d\U0001f4bb", "\U0001f469\U0001f3fd\u200d\U0001f4bb"},
        {"\U0001f3f3\ufe0f\u200d\U0001f308", "\U0001f3f3\ufe0f\u200d\U0001f308"},
        {"\U0001f469\u200d", "\U0001f469\ufffd"},
        {"\u200d\U0001f4bb", "\ufffd\U0001f4bb"},
        {"a\u200d\U0001f4bb", "a\ufffd\U0001f4bb"},
        // Variation selectors and ordinary spaces are left alone; a supplementary selector
        // picks an ideograph's form, and after a letter it selects nothing.
        {"\u2714\ufe0f ok \u00a0x", "\u2714\ufe0f ok \u00a0x"},
        {"\u845b\U000e0100 a\U000e0100", "\u845b\U000e0100 a\ufffd"},
    };
    for (const auto& c : cases) EXPECT_EQ(foreignLabel(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvane
