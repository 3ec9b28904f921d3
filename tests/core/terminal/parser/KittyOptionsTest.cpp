// The option lists of OSC 21 (kitty colours) and OSC 66 (kitty text sizing).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ParserTestSupport.h"
#include "terminal/parser/KittyColor.h"
#include "terminal/parser/OscParser.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Req = KittyColorRequest;
using Key = KittyColorKey;
using S = KittyColorKey::Special;

// Feeds whole OSC bodies to one parser. run() resets it first, so a Parse can take several bodies
// in turn, and ends each with BEL. A null result means that the command was refused.
struct Parse {
    OscParser p{std::pmr::new_delete_resource()};
    const OscCommand* run(std::string_view body) {
        p.reset();
        p.nextSlice(bytesOf(body));
        return p.end(0x07);
    }
    std::vector<Req> colors(std::string_view payload) {
        const OscCommand* c = run("21;" + std::string(payload));
        // Palette entry 238 appears in no expected list, so a refusal cannot pass for a real
        // result, nor for an accepted payload without requests, which gives an empty list.
        if (!c) return {{Req::Tag::query, Key::palette(0xEE), {}}};  // marks "rejected"
        const auto& k = std::get<osc::KittyColor>(*c);
        EXPECT_EQ(k.terminator, OscTerminator::bel);
        // Copies the requests out, so the list stays usable after the next run() resets the
        // parser.
        return {k.requests.begin(), k.requests.end()};
    }
};

Req query(Key k) { return {Req::Tag::query, k, {}}; }
Req set(Key k, RGB c) { return {Req::Tag::set, k, c}; }
Req reset(Key k) { return {Req::Tag::reset, k, {}}; }

// "?" as the value queries, a colour sets, and an empty value or a missing "=" resets. A bad item
// costs only itself: after "foreground=notacolour" the query for 2 still comes through. Palette
// keys go up to 255 and may have single underscores between digits, so "1_0" is 10, while "1_",
// "_1", "1__0" and "+1" are unknown keys.
TEST(KittyColorOptions, Requests) {
    const struct {
        std::string payload;
        std::vector<Req> expected;
        std::vector<std::string> warnings;
    } cases[] = {
        {"foreground=?", {query(Key::special(S::foreground))}, {}},
        {"foreground=red;1=#00ff00;cursor=",
         {set(Key::special(S::foreground), {255, 0, 0}), set(Key::palette(1), {0, 255, 0}),
          reset(Key::special(S::cursor))},
         {}},
        {"foreground", {reset(Key::special(S::foreground))}, {}},
        {"second_transparent_background=?", {query(Key::special(S::second_transparent_background))}, {}},
        {"1=?;", {query(Key::palette(1))}, {"warning(osc_kitty_color): zero length key in kitty color protocol"}},
        {"", {}, {"warning(osc_kitty_color): zero length key in kitty color protocol"}},
        {"Foreground=?", {}, {"warning(osc_kitty_color): unknown key in kitty color protocol: Foreground"}},
        {"256=red", {}, {"warning(osc_kitty_color): unknown key in kitty color protocol: 256"}},
        {"_1=red;1_=red;1__0=red;+1=red",
         {},
         {"warning(osc_kitty_color): unknown key in kitty color protocol: _1",
          "warning(osc_kitty_color): unknown key in kitty color protocol: 1_",
          "warning(osc_kitty_color): unknown key in kitty color protocol: 1__0",
          "warning(osc_kitty_color): unknown key in kitty color protocol: +1"}},
        {"1_0=red;255=?;007=?",
         {set(Key::palette(10), {255, 0, 0}), query(Key::palette(255)), query(Key::palette(7))},
         {}},
        {"2= ? ", {query(Key::palette(2))}, {}},
        {"2=   ", {reset(Key::palette(2))}, {}},
        {"foreground=notacolour;2=?",
         {query(Key::palette(2))},
         {"warning(osc_kitty_color): invalid color format in kitty color protocol: notacolour"}},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        Parse p;
        EXPECT_EQ(p.colors(c.payload), c.expected) << c.payload;
        EXPECT_EQ(logs.lines(), c.warnings) << c.payload;
    }
}

// The limit is 526 requests. One more refuses the whole command instead of cutting the list short,
// and gives a single warning.
TEST(KittyColorOptions, RequestLimit) {
    auto items = [](std::size_t n) {
        std::string s;
        // Resets ("1") are the shortest items: the payload stays in the fixed buffer.
        for (std::size_t i = 0; i < n; ++i) s += (i ? ";" : "") + std::string("1");
        return s;
    };
    LogCapture logs;
    Parse p;
    EXPECT_EQ(p.colors(items(526)).size(), 526u);
    EXPECT_THAT(logs.lines(), IsEmpty());
    EXPECT_EQ(p.run("21;" + items(527)), nullptr);
    EXPECT_THAT(
        logs.lines(),
        ElementsAre("warning(osc_kitty_color): exceeded limit for number of keys in kitty color protocol, ignoring"));
    // Skipped items do not count, but a 527th item of any kind rejects.
    EXPECT_EQ(p.run("21;" + items(526) + ";"), nullptr);
}

TEST(KittyColorOptions, NeedsSemicolonAndAllocator) {
    LogCapture logs;
    Parse p;
    EXPECT_EQ(p.run("21"), nullptr);
    // Built without a memory resource, so even a well-formed colour request gives no command.
    OscParser bare;
    bare.nextSlice(bytesOf("21;1=?"));
    EXPECT_EQ(bare.end(0x07), nullptr);
}

osc::KittyTextSizing sizing(std::string_view body) {
    osc::KittyTextSizing none{};
    none.text = "<rejected>";
    // Static, so the parser outlives the call that hands back its result. The next call resets it,
    // so compare one result before asking for another.
    static Parse p;
    const OscCommand* c = p.run("66;" + std::string(body));
    return c ? std::get<osc::KittyTextSizing>(*c) : none;
}

// A refused option leaves the value as it was and the others still apply: "s=0" keeps the default
// scale 1, and "w=9" does not disturb the options around it. Numbers are read more loosely than
// colour keys: "1_5" is 15, "+3" is 3 and "-0" is 0. The value is checked before the key, so "q=z"
// reports the value and "q=1" the key. Only the first semicolon ends the options, so the text
// "a;b" stays whole.
TEST(KittyTextSizing, Options) {
    const struct {
        std::string body;
        std::string text;
        std::array<int, 6> values;  // s w n d v h
        std::vector<std::string> warnings;
    } cases[] = {
        {"s=2;hello", "hello", {2, 0, 0, 0, 0, 0}, {}},
        {";plain", "plain", {1, 0, 0, 0, 0, 0}, {}},
        {"s=0;x",
         "x",
         {1, 0, 0, 0, 0, 0},
         {"warning(kitty_text_sizing): invalid value for key 's': error.InvalidValue"}},
        {"s=2:w=9:n=1:d=2:v=1:h=2;x",
         "x",
         {2, 0, 1, 2, 1, 2},
         {"warning(kitty_text_sizing): invalid value for key 'w': error.InvalidValue"}},
        {"n=15:d=1_5:s=+3:w=-0;x", "x", {3, 0, 15, 15, 0, 0}, {}},
        {"n=16:n=-1:v=3:s=;x",
         "x",
         {1, 0, 0, 0, 0, 0},
         {"warning(kitty_text_sizing): invalid value for key 'n': error.InvalidValue",
          "warning(kitty_text_sizing): invalid value for key 'n': error.InvalidValue",
          "warning(kitty_text_sizing): invalid value for key 'v': error.InvalidValue",
          "warning(kitty_text_sizing): invalid value for key 's': error.InvalidValue"}},
        {"s=3=4:s=5;x", "x", {5, 0, 0, 0, 0, 0}, {}},
        {"ss=1;x", "x", {1, 0, 0, 0, 0, 0}, {"warning(kitty_text_sizing): key must be a single character"}},
        {"s;x", "x", {1, 0, 0, 0, 0, 0}, {"warning(kitty_text_sizing): missing value"}},
        {"q=1;x", "x", {1, 0, 0, 0, 0, 0}, {"warning(kitty_text_sizing): unknown key: 'q'"}},
        {"q=z;x",
         "x",
         {1, 0, 0, 0, 0, 0},
         {"warning(kitty_text_sizing): invalid value for key 'q': error.InvalidValue"}},
        {"s=2:;a;b", "a;b", {2, 0, 0, 0, 0, 0}, {"warning(kitty_text_sizing): key must be a single character"}},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        const auto r = sizing(c.body);
        EXPECT_EQ(r.text, c.text) << c.body;
        // The fields are widened to int in the order of the expected array; a swapped pair would
        // compare the wrong options.
        EXPECT_EQ(
            (std::array<int, 6>{r.scale, r.width, r.numerator, r.denominator, r.vertical_align, r.horizontal_align}),
            c.values)
            << c.body;
        EXPECT_EQ(logs.lines(), c.warnings) << c.body;
    }
}

// Unlike a bad option, a bad payload refuses the whole command. The bytes C2 85 are valid UTF-8
// but encode U+0085, a control character, so they fail as BEL does; FF cannot occur in UTF-8 at
// all.
TEST(KittyTextSizing, RejectedTexts) {
    const struct {
        std::string body;
        std::string warning;
    } cases[] = {
        {"s=2", "warning(kitty_text_sizing): missing semicolon before payload"},
        {"s=2;" + std::string(4097, 'a'), "warning(kitty_text_sizing): payload is too long"},
        {"s=2;a\x07"
         "b",
         "warning(kitty_text_sizing): payload is not escape code safe UTF-8"},
        {"s=2;a\xc2\x85", "warning(kitty_text_sizing): payload is not escape code safe UTF-8"},
        {"s=2;a\xff", "warning(kitty_text_sizing): payload is not escape code safe UTF-8"},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        Parse p;
        EXPECT_EQ(p.run("66;" + c.body), nullptr) << c.body.substr(0, 20);
        EXPECT_THAT(logs.lines(), ElementsAre(c.warning));
    }
    // The longest payload still accepted, one byte less than the refused 4097.
    EXPECT_EQ(sizing(";" + std::string(4096, 'a')).text.size(), 4096u);
}

TEST(ColorReplyWriters, Formats) {
    std::pmr::string out(std::pmr::new_delete_resource());
    ASSERT_TRUE(rgbReport::encode({0, 0x12, 255}, out));
    // Each 8-bit channel is widened to 16 bits by repeating its byte: 0x12 becomes 1212 and 255
    // becomes ffff.
    EXPECT_EQ(out, "rgb:0000/1212/ffff");
    out.clear();
    // Items are appended to the same string, each with its own leading semicolon and ending in
    // "=", so the value can be written right behind it.
    ASSERT_TRUE(KittyColorReport::writeItem(out, Key::palette(0)));
    ASSERT_TRUE(KittyColorReport::writeItem(out, Key::palette(255)));
    ASSERT_TRUE(KittyColorReport::writeItem(out, Key::special(S::selection_foreground)));
    EXPECT_EQ(out, ";0=;255=;selection_foreground=");
}

}  // namespace
}  // namespace quorrel::testing
