// SGR parameters into attributes: the colon and semicolon forms, failing
// multi-parameter forms and what is read afresh after them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/parser/Sgr.h"

namespace quorrel {
namespace {

// Parses the parameter text of "CSI ... m" as the parser would collect it.
std::vector<std::string> attrs(std::string_view text) {
    std::vector<std::uint16_t> params;
    std::uint32_t colons = 0;
    std::uint32_t acc = 0;
    bool digits = false;
    for (char ch : text) {
        if (ch == ';' || ch == ':') {
            // Bit i records that the separator after parameter i is a colon: "38:5:1" sets bits 0
            // and 1, giving 3. The index is the size before the push below, so these two steps
            // must keep their order.
            if (ch == ':') colons |= 1u << params.size();
            params.push_back(std::uint16_t(acc));
            acc = 0;
            digits = false;
        } else {
            // Clamping after each digit keeps the sum below 655360, so long numbers settle at
            // 65535 instead of wrapping. Whatever is not a separator is taken for a digit, so the
            // table must hold nothing else.
            acc = std::min<std::uint32_t>(acc * 10 + std::uint32_t(ch - '0'), 65535);
            digits = true;
        }
    }
    // Only a number still open is added at the end: "4:" yields the single parameter 4 with its
    // colon bit set, and an empty text yields no parameters.
    if (digits) params.push_back(std::uint16_t(acc));

    std::vector<std::string> out;
    SgrParser p(params, colons);
    while (auto a = p.next()) {
        // Each attribute becomes its tag name plus the payload of that tag, so a whole result
        // compares as a list of strings; tags without a payload reach default and keep the bare
        // name.
        std::string s(sgrTagName(a->tag));
        using T = SgrAttribute::Tag;
        switch (a->tag) {
        case T::underline: s += " " + std::to_string(int(a->underline)); break;
        case T::direct_color_fg:
        case T::direct_color_bg:
        case T::underline_color:
            s += " " + std::to_string(a->rgb.r) + "," + std::to_string(a->rgb.g) + "," + std::to_string(a->rgb.b);
            break;
        case T::fg_8:
        case T::bg_8:
        case T::bright_fg_8:
        case T::bright_bg_8:
        case T::fg_256:
        case T::bg_256:
        case T::underline_color_256: s += " " + std::to_string(a->index); break;
        // Compares how many parameters are reported with an unknown form, not their values.
        case T::unknown: s += " partial=" + std::to_string(a->partial.size()); break;
        default: break;
        }
        out.push_back(s);
    }
    return out;
}

using V = std::vector<std::string>;

TEST(SgrParser, AttributesOfEveryForm) {
    // An index or channel above 255 keeps its low eight bits: 300 becomes 300 - 256 = 44. When a
    // form comes up short, reading resumes right after its first parameter: "38;5" reports two
    // partial parameters and then reads 5 as blink, while "38:2:1:2" reports 4 and then the
    // remaining colon group of 3.
    const struct {
        std::string_view params;
        V expected;
    } cases[] = {
        {"", {"unset"}},
        {"0", {"unset"}},
        {"0;0", {"unset", "unset"}},
        {"1;;3", {"bold", "unset", "italic"}},
        {"4:3", {"underline 3"}},
        {"4:0", {"underline 0"}},
        {"4:6", {"underline 1"}},
        {"4:255", {"underline 1"}},
        {"4:", {"unknown partial=1"}},
        {"4:3:1", {"unknown partial=3"}},
        {"21;24;22", {"underline 2", "underline 0", "reset_bold"}},
        {"38;5;196", {"256_fg 196"}},
        {"38;5;300", {"256_fg 44"}},
        {"38:5:196", {"256_fg 196"}},
        {"48;2;255;128;0", {"direct_color_bg 255,128,0"}},
        {"38:2:255:128:0", {"direct_color_fg 255,128,0"}},
        {"38:2:0:255:128:0", {"direct_color_fg 255,128,0"}},
        {"38:2::255:128:0", {"direct_color_fg 255,128,0"}},
        {"38;2;256;0;0", {"direct_color_fg 0,0,0"}},
        {"38;5", {"unknown partial=2", "blink"}},
        {"38", {"unknown partial=1"}},
        {"38;9", {"unknown partial=2", "strikethrough"}},
        {"38;2;1;2", {"unknown partial=4", "faint", "bold", "faint"}},
        {"38:2:1:2", {"unknown partial=4", "unknown partial=3"}},
        {"38:2:1:2:3:4:5", {"unknown partial=7"}},
        // A trailing colon adds no parameter: the colour-space form is short of its blue.
        {"48:2::::", {"unknown partial=5"}},
        {"38:2:1:2:3:", {"unknown partial=5"}},
        {"58;2;1;2;3;59", {"underline_color 1,2,3", "reset_underline_color"}},
        {"90;97;100;107", {"8_bright_fg 8", "8_bright_fg 15", "8_bright_bg 8", "8_bright_bg 15"}},
        {"98;108;26", {"unknown partial=3", "unknown partial=2", "unknown partial=1"}},
        {"1:2", {"unknown partial=2"}},
        {"1:2;3", {"unknown partial=2", "italic"}},
        {"31;41;39;49", {"8_fg 1", "8_bg 1", "reset_fg", "reset_bg"}},
        {"53;55;5;6;25;7;27;8;28;9;29",
         {"overline", "reset_overline", "blink", "blink", "reset_blink", "inverse", "reset_inverse", "invisible",
          "reset_invisible", "strikethrough", "reset_strikethrough"}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the message names the one that
    // failed.
    for (const auto& c : cases) EXPECT_EQ(attrs(c.params), c.expected) << "CSI " << c.params << " m";
}

}  // namespace
}  // namespace quorrel
