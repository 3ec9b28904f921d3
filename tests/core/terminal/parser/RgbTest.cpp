/*
 * Checks RGB::parse and its two channel helpers against expected colours. A parameterised suite
 * feeds a table of accepted and rejected texts through one test body. A second test reads the X11
 * colour database of the machine, if there is one, and looks up the names it lists, and a third
 * calls the hexadecimal and intensity helpers directly. The tests share no state.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "terminal/Rgb.h"

namespace quorrel {
namespace {

struct RgbCase {
    const char* text;
    std::optional<RGB> expected;  // none: InvalidFormat
};

class RgbParse : public ::testing::TestWithParam<RgbCase> {};

TEST_P(RgbParse, Table) {
    auto got = RGB::parse(GetParam().text);
    if (GetParam().expected) {
        // Stops here on a failed parse, since the next line dereferences got.
        ASSERT_TRUE(got) << GetParam().text;
        EXPECT_EQ(*got, *GetParam().expected) << GetParam().text;
    } else {
        EXPECT_FALSE(got) << GetParam().text;
    }
}

constexpr RGB red{255, 0, 0};

// Hexadecimal channels scale by their written length and round down, and an underscore counts in
// the length but not in the value: in "#f_f000000" a channel has three characters, so f_f is 255 *
// 255 / 4095 = 15. An expected value of {} is empty and marks the text as one to be rejected.
INSTANTIATE_TEST_SUITE_P(
    Forms, RgbParse,
    ::testing::Values(RgbCase{" #FF0000\t", red}, RgbCase{"#f00", red}, RgbCase{"#fff000000", red},
                      RgbCase{"#ffff00000000", red}, RgbCase{"#f_f000000", RGB{15, 0, 0}}, RgbCase{"#_ff000000", {}},
                      RgbCase{"red", red}, RgbCase{"RED", red}, RgbCase{"Red", red},
                      RgbCase{"dark red", RGB{139, 0, 0}}, RgbCase{"DarkRed", RGB{139, 0, 0}},
                      RgbCase{"grey", RGB{190, 190, 190}}, RgbCase{"tan", RGB{210, 180, 140}},
                      RgbCase{"WebGray", RGB{128, 128, 128}}, RgbCase{"rebecca purple", RGB{102, 51, 153}},
                      RgbCase{"ff8000", RGB{255, 128, 0}}, RgbCase{"f80", RGB{255, 136, 0}},
                      RgbCase{"rgb:f/8/0", RGB{255, 136, 0}}, RgbCase{"rgb:ffff/8000/0000", RGB{255, 127, 0}},
                      RgbCase{"rgb:80/80/80", RGB{128, 128, 128}}, RgbCase{"rgb:f_ff/0/0", RGB{15, 0, 0}},
                      RgbCase{"rgb:f/f", {}}, RgbCase{"rgb:12345/0/0", {}}, RgbCase{"RGB:f/f/f", {}},
                      RgbCase{"rgb:f_/0/0", {}}, RgbCase{"rgb:/0/0", {}}, RgbCase{"rgbi:1/0.5/0", RGB{255, 127, 0}},
                      RgbCase{"rgbi:1.5/0/0", {}}, RgbCase{"rgbi:-0.1/0/0", {}}, RgbCase{"rgbi:-0/0/0", RGB{0, 0, 0}},
                      RgbCase{"rgbi:./0/0", {}}, RgbCase{"rgbi:1./.5/+0", RGB{255, 127, 0}},
                      RgbCase{"rgbi:1e0/0/0", {}}, RgbCase{"#ff00", {}}, RgbCase{"#ggg", {}}, RgbCase{"", {}},
                      RgbCase{"   ", {}}, RgbCase{"nonsense", {}}));

TEST(Rgb, EveryNameOfTheSystemDatabase) {
    std::ifstream in("/etc/X11/rgb.txt");
    if (!in) GTEST_SKIP() << "no /etc/X11/rgb.txt";
    std::string text;
    int checked = 0;
    while (std::getline(in, text)) {
        if (text.starts_with("!")) continue;
        std::istringstream fields(text);
        int r, g, b;
        // Lines that do not begin with three numbers, blank ones among them, are passed over
        // rather than failed.
        if (!(fields >> r >> g >> b)) continue;
        std::string name;
        // The name is the whole rest of the line, since it may hold spaces; std::ws first drops
        // the blanks before it.
        std::getline(fields >> std::ws, name);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        const RGB want{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
        auto got = RGB::parse(name);
        ASSERT_TRUE(got) << name;
        EXPECT_EQ(*got, want) << name;
        ++checked;
    }
    // Without this, a file that opens but yields few or no entries would pass with next to nothing
    // checked.
    EXPECT_GT(checked, 700);
}

TEST(Rgb, Channels) {
    EXPECT_EQ(RGB::parseHexChannel("fff"), 255);
    // 32768 * 255 / 65535 is 127.5, and the fraction is cut off.
    EXPECT_EQ(RGB::parseHexChannel("8000"), 127);
    EXPECT_FALSE(RGB::parseHexChannel(""));
    EXPECT_EQ(RGB::parseIntensity("0.5"), 127);
    EXPECT_EQ(RGB::parseIntensity("1"), 255);
    EXPECT_EQ(RGB::parseIntensity("0.1234567890123456789"), 31);
    // A stray character is still noticed after 17 digits of fraction.
    EXPECT_FALSE(RGB::parseIntensity("0.12345678901234567x"));
}

}  // namespace
}  // namespace quorrel
