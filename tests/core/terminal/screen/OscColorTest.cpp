// Colour operations through the terminal stream handler: OSC 4, 10-12, 104,
// 110-112 and the kitty colour protocol, with their replies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "VtFixture.h"
#include "support/core/LogCapture.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;

// Starts every test from a known entry 1 and a clean dirty flag. The entry is written directly, so
// it differs from what a program's set would leave: its bit in the changed set is not touched.
struct ColorVt : Vt {
    ColorVt() : Vt(10, 3) {
        t().colors.palette.current[1] = {205, 0, 0};
        t().flags.setDirtyPalette(false);
    }
    RGB entry(int i) { return t().colors.palette.current[std::size_t(i)]; }
    // What a reset returns an entry to, as opposed to the current value that entry() gives.
    RGB defaultEntry(int i) { return (*t().colors.palette.default_)[std::size_t(i)]; }
};

TEST(OscColor, PaletteQueriesMirrorTheTerminator) {
    ColorVt vt;
    vt.feed("\x1b]4;1;?\x07");
    // Each 8-bit component is sent as 16 bits by repeating its two hex digits: 205 is 0xcd and
    // becomes cdcd.
    EXPECT_EQ(vt.take(), "\x1b]4;1;rgb:cdcd/0000/0000\x07");
    vt.feed("\x1b]4;1;?\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b]4;1;rgb:cdcd/0000/0000\x1b\\");
    // Several queries: whole replies back to back, in one write.
    int writes = 0;
    // The write callback captures nothing, so it reaches the local count through this static
    // pointer, which must be set before anything is fed.
    static int* counter;
    counter = &writes;
    // Replaces the fixture's writer but still appends to replies, otherwise take() would have
    // nothing to return.
    vt.stream.handler.write = [](void* ctx, std::span<const std::uint8_t> b) {
        ++*counter;
        vtOf(ctx).replies.append(reinterpret_cast<const char*>(b.data()), b.size());
    };
    vt.t().colors.palette.current[2] = {0x12, 0x34, 0x56};
    vt.feed("\x1b]4;1;?;2;?\x07");
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(vt.take(), "\x1b]4;1;rgb:cdcd/0000/0000\x07\x1b]4;2;rgb:1212/3434/5656\x07");
}

TEST(OscColor, SetsApplyInOrderAndMarkThePalette) {
    ColorVt vt;
    // The query follows the set within one sequence and must already see red, so the operations
    // have to run in the order they are listed.
    vt.feed("\x1b]4;1;red;1;?\x07");
    EXPECT_EQ(vt.take(), "\x1b]4;1;rgb:ffff/0000/0000\x07");
    EXPECT_TRUE(vt.t().flags.dirty_palette());
    EXPECT_TRUE(vt.t().colors.palette.changed.test(1));

    // OSC 5, the special colours of OSC 4 and OSC 13-19 change nothing.
    const auto before = vt.t().colors;
    // Index 256 is the first past the palette, which ends at 255. The two queries at the end must
    // stay unanswered as well.
    vt.feed("\x1b]5;0;red\x07\x1b]13;red\x07\x1b]4;256;red\x07\x1b]5;0;?\x07\x1b]13;?\x07");
    EXPECT_EQ(vt.take(), "");
    EXPECT_EQ(vt.t().colors.palette.current, before.palette.current);
    EXPECT_EQ(vt.t().colors.foreground.get(), std::nullopt);
}

TEST(OscColor, ResetsReturnOnlyChangedEntries) {
    ColorVt vt;
    const RGB def3 = vt.defaultEntry(3), def200 = vt.defaultEntry(200);
    // Written straight into the palette, so its changed bit stays clear and a reset without a list
    // must pass it over.
    vt.t().colors.palette.current[7] = {1, 2, 3};  // not changed by a program
    vt.feed("\x1b]4;3;#010101;200;#020202\x07");
    vt.feed("\x1b]104\x07");
    EXPECT_EQ(vt.entry(3), def3);
    EXPECT_EQ(vt.entry(200), def200);
    EXPECT_EQ(vt.entry(7), (RGB{1, 2, 3})) << "untouched by a reset of the changed set";
    // A reset also takes the entries out of the changed set; otherwise the next OSC 104 would
    // reset them again.
    EXPECT_TRUE(vt.t().colors.palette.changed.none());

    vt.feed("\x1b]104;7\x07");
    EXPECT_EQ(vt.entry(7), vt.defaultEntry(7)) << "a listed entry is reset even when never set";

    // A kitty set counts as a change for OSC 104.
    vt.feed("\x1b]21;2=#00ff00\x07");
    EXPECT_EQ(vt.entry(2), (RGB{0, 255, 0}));
    vt.feed("\x1b]104\x07");
    EXPECT_EQ(vt.entry(2), vt.defaultEntry(2));
}

TEST(OscColor, DynamicColours) {
    ColorVt vt;
    vt.feed("\x1b]10;?\x07\x1b]12;?\x07");
    // A colour with neither an override nor a default gets no reply here, while the kitty protocol
    // answers with an empty value.
    EXPECT_EQ(vt.take(), "") << "no foreground at all";

    vt.t().colors.foreground.default_ = RGB{0x10, 0x20, 0x30};
    vt.feed("\x1b]12;?\x07");
    EXPECT_EQ(vt.take(), "\x1b]12;rgb:1010/2020/3030\x07") << "the cursor falls back to the foreground";

    // A list continues with the next numbers.
    vt.feed("\x1b]10;#ff0000;#00ff00;#0000ff\x07");
    // Sets land in override_ and leave default_ alone, which is what lets OSC 110 bring the
    // default back further down.
    EXPECT_EQ(vt.t().colors.foreground.override_, (RGB{255, 0, 0}));
    EXPECT_EQ(vt.t().colors.background.override_, (RGB{0, 255, 0}));
    EXPECT_EQ(vt.t().colors.cursor.override_, (RGB{0, 0, 255}));
    vt.feed("\x1b]10;?;?;?\x1b\\");
    EXPECT_EQ(vt.take(),
              "\x1b]10;rgb:ffff/0000/0000\x1b\\\x1b]11;rgb:0000/ffff/0000\x1b\\"
              "\x1b]12;rgb:0000/0000/ffff\x1b\\");

    vt.feed("\x1b]110\x07\x1b]111\x07\x1b]112\x07");
    // Background and cursor never had a default, so dropping the override leaves nothing. get()
    // does not apply the cursor's fall-back to the foreground; that happens only when an OSC 12
    // query is answered.
    EXPECT_EQ(vt.t().colors.background.get(), std::nullopt);
    EXPECT_EQ(vt.t().colors.cursor.get(), std::nullopt);
    vt.feed("\x1b]10;?\x07");
    EXPECT_EQ(vt.take(), "\x1b]10;rgb:1010/2020/3030\x07") << "back to the default";
}

TEST(OscColor, WithoutWriteSetsStillApply) {
    ColorVt vt;
    vt.stream.handler.write = nullptr;
    // Both sequences mix a set with a query. The query has nowhere to send its reply, and that
    // must not stop the set beside it.
    vt.feed("\x1b]4;1;red;1;?\x07\x1b]21;foreground=blue;foreground=?\x07");
    EXPECT_EQ(vt.entry(1), (RGB{255, 0, 0}));
    EXPECT_EQ(vt.t().colors.foreground.override_, (RGB{0, 0, 255}));
}

TEST(OscColor, KittyReports) {
    ColorVt vt;
    vt.t().colors.palette.current[1] = {255, 0, 0};
    vt.feed("\x1b]21;foreground=?;1=?;selection_background=?\x07");
    // All answers share one sequence, with two hex digits a component where OSC 4 sends four. A
    // known colour with no value is reported empty, while the unsupported selection_background is
    // left out.
    EXPECT_EQ(vt.take(), "\x1b]21;foreground=;1=rgb:ff/00/00\x07");

    vt.t().colors.foreground.default_ = RGB{1, 2, 3};
    vt.feed("\x1b]21;cursor=?\x1b\\");
    EXPECT_EQ(vt.take(), "\x1b]21;cursor=\x1b\\") << "no fall-back to the foreground";

    vt.t().colors.palette.current[0] = {0xfe, 0x01, 0x80};
    // Sets and queries of the same keys in one sequence: the answers show the new values, in the
    // order of the queries.
    vt.feed("\x1b]21;background=#0a0b0c;cursor=#ffffff;visual_bell=red;background=?;cursor=?;0=?\x07");
    EXPECT_EQ(vt.take(), "\x1b]21;background=rgb:0a/0b/0c;cursor=rgb:ff/ff/ff;0=rgb:fe/01/80\x07");

    // Only sets and resets: nothing is sent.
    vt.feed("\x1b]21;cursor;background;5=red\x07");
    EXPECT_EQ(vt.take(), "");
    EXPECT_EQ(vt.t().colors.cursor.override_, std::nullopt);
    EXPECT_EQ(vt.t().colors.background.override_, std::nullopt);
    EXPECT_EQ(vt.entry(5), (RGB{255, 0, 0}));
    vt.feed("\x1b]21;5\x07");
    EXPECT_EQ(vt.entry(5), vt.defaultEntry(5));
    // Resetting one entry through the kitty protocol clears its changed bit, just as OSC 104 does.
    EXPECT_FALSE(vt.t().colors.palette.changed.test(5));
}

TEST(OscColor, KittyKeysThisTerminalDoesNotKeepAreLoggedAndStillAnswered) {
    struct Case {
        std::string_view in;
        std::string_view reply;
        std::string_view key;
    };
    // A sequence with a query is answered even if no key in it is supported, by an empty OSC 21.
    // Sets and resets of such keys send nothing and are only logged. The cd/00/00 is the fixture's
    // entry 1.
    const Case cases[] = {
        {"\x1b]21;selection_background=?\x07", "\x1b]21\x07", "selection_background"},
        {"\x1b]21;visual_bell=?;1=?\x1b\\", "\x1b]21;1=rgb:cd/00/00\x1b\\", "visual_bell"},
        {"\x1b]21;cursor_text=red\x07", "", "cursor_text"},
        {"\x1b]21;second_transparent_background\x07", "", "second_transparent_background"},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture logs;
        ColorVt vt;
        vt.feed(c.in);
        EXPECT_EQ(vt.take(), c.reply) << c.key;
        EXPECT_THAT(logs.stderrText(),
                    ::testing::HasSubstr("ignoring unsupported kitty color protocol key: " + std::string(c.key)));
    }
}

TEST(OscColor, LongReplyGrowsPastTheStackBuffer) {
    ColorVt vt;
    std::string many = "\x1b]4";
    // Builds ";0;?;1;?" and so on up to 255. A reply takes at least 25 bytes, so 256 of them come
    // to 6400 or more, far beyond 1024.
    for (int i = 0; i < 256; ++i) many += ";" + std::to_string(i) + ";?";
    vt.feed(many + "\x07");
    const std::string out = vt.take();
    EXPECT_GT(out.size(), 1024u);
    EXPECT_EQ(out.rfind("\x1b]4;255;rgb:", std::string::npos) != std::string::npos, true);
    // Each reply ends in its own BEL, so the count shows that none was lost or cut when the buffer
    // grew.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\x07'), 256);
}

TEST(OscColor, OutOfMemoryDropsTheWholeReply) {
    // The {} in item stands for the palette index and is filled in below.
    const struct {
        std::string prefix, item, warning;
    } cases[] = {
        {"\x1b]4", ";{};?", "warning(stream_terminal): error reporting OSC color err=error.OutOfMemory"},
        {"\x1b]21", ";{}=?", "warning(stream_terminal): error reporting Kitty colors err=error.OutOfMemory"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture logs(log::destStderr);
        ColorVt vt;
        // A stream of its own, so only the terminal's allocator (the reply's) refuses.
        Stream<TerminalStreamHandler> s(std::pmr::new_delete_resource());
        s.handler.terminal = vt.stream.handler.terminal;
        s.handler.write = vt.stream.handler.write;
        s.handler.ctx = &vt;
        std::string seq = c.prefix;
        // Even the shorter kitty form takes at least 15 bytes an entry, so 200 entries make some
        // 3000 bytes. A reply of that size has to ask the allocator that refuses.
        for (int i = 0; i < 200; ++i) {
            std::string item = c.item;
            item.replace(item.find("{}"), 2, std::to_string(i));
            seq += item;
        }
        seq += "\x07";
        // Refuses only while the sequence is handled, so the fixture is built and destroyed with a
        // working allocator.
        vt.term.alloc.failing = true;
        s.nextSlice({reinterpret_cast<const std::uint8_t*>(seq.data()), seq.size()});
        vt.term.alloc.failing = false;
        // The first answers would have fitted without allocating, but a cut reply could be misread
        // by the program, so all of it is dropped.
        EXPECT_EQ(vt.take(), "") << "nothing is sent in part";
        EXPECT_THAT(logs.stderrLines(), ElementsAre(c.warning));
    }
}

}  // namespace
}  // namespace quorrel::testing
