#include <gtest/gtest.h>

#include "ExportFixture.h"

namespace quorrel::testing {
namespace {

Selection sel(Term& t, std::uint16_t x0, std::uint32_t y0, std::uint16_t x1, std::uint32_t y1, bool rect = false) {
    return Selection::init(t.pinAt(x0, y0), t.pinAt(x1, y1), rect);
}

TEST(TerminalFormatter, SelectionDirectionDoesNotMatter) {
    Term t(6, 4);
    t.type("abcdef\nghijkl\nmnopqr");
    const std::string fwd = formatScreen(t, opts(FormatEmit::plain), sel(t, 2, 0, 3, 2));
    EXPECT_EQ(fwd, "cdef\nghijkl\nmnop");
    EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain), sel(t, 3, 2, 2, 0)), fwd);

    // Rectangles from every corner give the same columns on every row.
    for (auto [a, b] : {std::pair{sel(t, 1, 0, 3, 2, true), SelectionOrder::forward},
                        {sel(t, 3, 2, 1, 0, true), SelectionOrder::reverse},
                        {sel(t, 3, 0, 1, 2, true), SelectionOrder::mirrored_forward},
                        {sel(t, 1, 2, 3, 0, true), SelectionOrder::mirrored_reverse}}) {
        EXPECT_EQ(selectionOrder(a, t.s()), b);
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain), a), "bcd\nhij\nnop");
    }
    EXPECT_EQ(selectionOrder(sel(t, 4, 1, 2, 1), t.s()), SelectionOrder::reverse);
    EXPECT_EQ(selectionOrder(sel(t, 2, 1, 2, 1), t.s()), SelectionOrder::forward);
}

TEST(TerminalFormatter, SelectionStringIsUnwrappedPlainText) {
    Term t(4, 3);
    t.type("abcdef  \nx");
    const Selection s = sel(t, 0, 0, 3, 2);
    EXPECT_EQ(*selectionString(t.s(), s, false), "abcdef  \nx");
    EXPECT_EQ(*selectionString(t.s(), s, true), "abcdef\nx");
}

TEST(TerminalFormatter, WholeScreenWithScrollbackDropsTrailingBlankRows) {
    Term t(5, 3);
    t.type("one\ntwo\nthree\nfour");
    EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain)), "one\ntwo\nthree\nfour");
    Term blankEnd(5, 4);
    blankEnd.type("x");
    EXPECT_EQ(formatScreen(blankEnd, opts(FormatEmit::plain)), "x");
}

// Enough lines for several pages: text crossing a page boundary reads as on one page.
struct ManyPages : ::testing::Test {
    Term t{8, 4};
    std::vector<PageNode*> nodes;
    void SetUp() override {
        for (int i = 0; i < 200000 && t.s().pages.first == t.s().pages.last; ++i)
            t.type("L" + std::to_string(i) + "\n");
        for (int i = 0; i < 10; ++i) t.type("M\n");
        for (PageNode* n = t.s().pages.first; n; n = n->next) nodes.push_back(n);
        ASSERT_GE(nodes.size(), 2u);
    }
    // The last row of the first page soft-wraps into the second page.
    void wrapAcrossFirstBoundary() {
        PageNode* a = nodes[0];
        PageNode* b = nodes[1];
        Page& pa = a->page();
        Page& pb = b->page();
        const std::uint16_t last = std::uint16_t(pa.size.rows - 1);
        for (std::uint16_t x = 0; x < 8; ++x) *pa.getCell(x, last) = Cell::withCodepoint('a' + x);
        pa.getRow(last)->setWrap(true);
        pb.getRow(0)->setWrapContinuation(true);
        for (std::uint16_t x = 0; x < 8; ++x) *pb.getCell(x, 0) = Cell{};
        *pb.getCell(0, 0) = Cell::withCodepoint('Z');
    }
};

TEST_F(ManyPages, BoundaryIsInvisibleInPlainVtAndHtml) {
    wrapAcrossFirstBoundary();
    PageNode* a = nodes[0];
    const std::uint16_t last = std::uint16_t(a->header.size.rows - 1);
    const Selection s = Selection::init(Pin{a, std::uint16_t(last - 1), 0}, Pin{nodes[1], 1, 7});
    const std::string before = "L" + std::to_string(last - 1);
    const std::string after = "M";
    EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain, true), s), before + "\nabcdefghZ\n" + after);
    EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain, false), s), before + "\nabcdefgh\nZ\n" + after);

    FormatterOptions vt = opts(FormatEmit::vt, true);
    vt.foreground = RGB{1, 2, 3};
    EXPECT_EQ(formatScreen(t, vt, s), "\x1b]10;rgb:01/02/03\x1b\\" + before + "\r\nabcdefghZ\r\n" + after);
    EXPECT_EQ(
        formatScreen(t, opts(FormatEmit::html, true), s),
        "<div style=\"font-family: monospace; white-space: pre;\">" + before + "\nabcdefghZ\n" + after + "</div>");
}

TEST_F(ManyPages, PinMapNamesTheCellOfEveryByte) {
    wrapAcrossFirstBoundary();
    for (auto emit : {FormatEmit::plain, FormatEmit::vt, FormatEmit::html}) {
        PinMap map;
        TerminalFormatter::Extra extra;
        extra.cursor = extra.charsets = true;
        t.s().charset.charsets[0] = Charset::dec_special;
        const std::string out = formatScreen(t, opts(emit, true), std::nullopt, &map, extra);
        ASSERT_EQ(map.coordinates.size(), out.size());
        if (emit != FormatEmit::plain) continue;
        for (std::size_t i = 0; i < out.size(); i += 97) {
            if (out[i] == '\n') continue;
            auto pin = map.pinOf(i);
            ASSERT_TRUE(pin);
            EXPECT_EQ(pin->cellPtr()->codepoint(), std::uint32_t(out[i])) << i;
        }
    }
}

TEST(TerminalFormatter, VtExtras) {
    TerminalFormatter::Extra cursorOnly;
    cursorOnly.cursor = true;
    {
        Term t(10, 4);
        t.s().cursorAbsolute(4, 2);
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::vt), std::nullopt, nullptr, cursorOnly, false), "\x1b[3;5H");
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::plain), std::nullopt, nullptr, cursorOnly, false), "");
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::html), std::nullopt, nullptr, cursorOnly, false), "");
    }
    {
        // Pending wrap on the last column: the cell is written again.
        Term t(80, 2);
        t.type(std::string(79, '.') + "z");
        ASSERT_TRUE(t.cur().pending_wrap);
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::vt), std::nullopt, nullptr, cursorOnly, false), "\x1b[1;80Hz");
        Term w(80, 2);
        w.type(std::string(78, '.'));
        ASSERT_TRUE(w.t.print(0x4E2D).has_value());
        ASSERT_TRUE(w.cur().pending_wrap);
        EXPECT_EQ(formatScreen(w, opts(FormatEmit::vt), std::nullopt, nullptr, cursorOnly, false),
                  "\x1b[1;79H\xe4\xb8\xad");
    }
    {
        Term t(10, 2);
        t.s().charset.charsets[0] = Charset::dec_special;
        t.s().charset.gl = CharsetSlot::G1;
        t.s().charset.charsets[3] = Charset::british;
        t.s().charset.gr = CharsetSlot::G3;
        t.cur().protected_ = true;
        t.s().kitty_keyboard.index = 1;
        t.s().kitty_keyboard.flags[1] = 5;
        t.cur().style = flagStyle(Style::bold);
        ASSERT_TRUE(t.s().startHyperlink("http://h/", std::nullopt).has_value());
        TerminalFormatter::Extra all{false, true, true, true, true, true};
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::vt), std::nullopt, nullptr, all, false),
                  "\x1b[0m\x1b[1m\x1b]8;;http://h/\x1b\\\x1b[1\"q\x1b[=5;1u\x1b(0\x1b+A\x0e\x1b|");
        ASSERT_TRUE(t.s().startHyperlink("http://h/", "k").has_value());
        TerminalFormatter::Extra link;
        link.hyperlink = true;
        EXPECT_EQ(formatScreen(t, opts(FormatEmit::vt), std::nullopt, nullptr, link, false),
                  "\x1b]8;id=k;http://h/\x1b\\");
    }
}

TEST(TerminalFormatter, WriterFailureIsReturned) {
    Term t(10, 2);
    t.type("hello\nworld");
    TerminalFormatter tf;
    tf.screen = &t.s();
    tf.options = opts(FormatEmit::plain);
    char storage[6];
    FixedWriter w(storage);
    auto r = tf.format(w);
    if (r) r = w.flush();
    ASSERT_FALSE(r.has_value());
}

}  // namespace
}  // namespace quorrel::testing
