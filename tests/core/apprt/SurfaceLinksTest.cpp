/*
 * Checks how a link is found around a cell, first directly on a terminal's screen and then through
 * a surface's mouse and clipboard calls. The direct tests type text into a Term, turn a cell into
 * a pin and hand it to patternLinkAt with compiled patterns, then turn the ends of the returned
 * selection back into points to compare. One test covers the step between text and cells: which
 * cell a byte of extracted screen text came from. The last tests feed a SurfaceFixture and put the
 * pointer on a cell by pixel position, so they depend on zero window padding and on the cell width
 * the surface reports.
 */
#include <gtest/gtest.h>

#include "SurfaceFixture.h"
#include "apprt/SurfaceLinks.h"
#include "core/terminal/screen/TerminalFixture.h"
#include "terminal/export/ScreenText.h"

namespace quorrel::apprt::testing {
namespace {

using quorrel::testing::Term;

// A pattern that does not compile records a test failure and yields a link with a null pattern, so
// the failure shows up here and not only in the lookup that follows.
CompiledLink compiledLink(std::string_view pattern, config::LinkHighlightKind kind = config::LinkHighlightKind::always,
                          std::uint16_t mods = 0) {
    // The result is tested before it is dereferenced, because EXPECT_TRUE records a failure but
    // lets the function run on.
    auto p = LinkPattern::compile(pattern);
    EXPECT_TRUE(p.has_value());
    return {p ? *p : nullptr, {kind, mods}};
}

// The first and last cell of a link, both inclusive: a ten-character URL filling row 3 of a
// ten-column screen is {0, 3, 9, 3}. The defaulted comparison lets whole optionals be compared in
// one EXPECT_EQ.
struct FoundLink {
    std::uint16_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint16_t x1 = 0;
    std::uint32_t y1 = 0;
    bool operator==(const FoundLink&) const = default;
};

// Looks a cell up and reduces the answer to its two end cells in active-area coordinates. A failed
// lookup is a test failure, while a lookup that finds nothing is a normal nullopt. With honour
// false the links' modifier conditions are not applied.
std::optional<FoundLink> linkCells(Term& term, std::uint16_t x, std::uint32_t y, std::span<const CompiledLink> links,
                                   std::uint16_t mods = 0, bool honour = true) {
    auto r = patternLinkAt(term.s(), term.pinAt(x, y), links, mods, honour);
    EXPECT_TRUE(r.has_value());
    if (!r || !*r) return std::nullopt;
    EXPECT_EQ((*r)->kind, LinkKind::text);
    const auto a = term.s().pages.pointFromPin(PointTag::active, (*r)->selection.start());
    const auto b = term.s().pages.pointFromPin(PointTag::active, (*r)->selection.end());
    if (!a || !b) return std::nullopt;
    return FoundLink{a->x, a->y, b->x, b->y};
}

TEST(SurfaceLinks, APatternMatchIsFoundInTheWrappedLineAroundTheCell) {
    // "go https://a.b/cdefg x" on 10 columns: the URL runs from row 0 into row 1.
    Term term(10, 6);
    term.type("go https://a.b/cdefg x\nhttp://c.d\nnext");
    const CompiledLink url[] = {compiledLink(R"(https?://\S+)")};
    struct Case {
        std::uint16_t x;
        std::uint32_t y;
        std::optional<FoundLink> link;
    };
    const Case cases[] = {
        {5, 0, FoundLink{3, 0, 9, 1}},  // on the first row of the URL
        {4, 1, FoundLink{3, 0, 9, 1}},  // on its wrapped part
        {1, 0, std::nullopt},           // before it
        {1, 2, std::nullopt},           // after it, in the same line
        {3, 3, FoundLink{0, 3, 9, 3}},  // a hard line break ends a link
        {1, 4, std::nullopt},           // the next line is another line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(linkCells(term, c.x, c.y, url), c.link);
    }
}

TEST(SurfaceLinks, ModifiersEmptyMatchesAndOrder) {
    Term term(40, 2);
    term.type("see https://example.com/p now");
    const CompiledLink superOnly[] = {
        compiledLink(R"(https?://\S+)", config::LinkHighlightKind::hoverMods, input::InputMods::super)};
    // The URL covers cell 6 in each of these four lookups, so the modifiers alone decide. Super
    // must be held without shift, but caps lock does not count against the match.
    EXPECT_EQ(linkCells(term, 6, 0, superOnly), std::nullopt);
    EXPECT_EQ(linkCells(term, 6, 0, superOnly, input::InputMods::super | input::InputMods::shift), std::nullopt);
    EXPECT_TRUE(linkCells(term, 6, 0, superOnly, input::InputMods::super | input::InputMods::caps_lock));
    EXPECT_TRUE(linkCells(term, 6, 0, superOnly, 0, false));  // a double click counts every link

    // A pattern that matches nothing everywhere still ends, and the next link is tried.
    const CompiledLink links[] = {compiledLink("z*"), compiledLink(R"(example\.\w+)")};
    EXPECT_EQ(linkCells(term, 14, 0, links), (FoundLink{12, 0, 22, 0}));
    // An empty list of links is a successful lookup without a result, not an error.
    EXPECT_FALSE(patternLinkAt(term.s(), term.pinAt(6, 0), {}, 0, true)->has_value());
}

// A line of 100,000 cells without a break, far past the cells looked at around
// the pointer: a link is still found wherever it lies in the line.
TEST(SurfaceLinks, ALinkInAVeryLongWrappedLineIsFoundWhereverItLies) {
    constexpr std::uint16_t cols = 40;
    const std::string start = "https://a.example/start", middle = "https://b.example/middle/crossing",
                      end = "https://c.example/end";
    // Returns exactly the requested number of characters: as many "xx " groups as fit, then
    // spaces. For 49,966 that is 16,655 groups and one space, so the URL appended next starts
    // after a blank and \S+ cannot join it to the filler.
    const auto filler = [](std::size_t cells) {
        std::string f;
        while (f.size() + 3 <= cells) f += "xx ";
        return f + std::string(cells - f.size(), ' ');
    };
    std::string line = start + " " + filler(50'000 - start.size() - 1 - 10);
    // The first part adds up to 50,000 - 10 = 49,990 characters, and 49,990 % 40 is 30, so the
    // middle URL gets ten cells on row 1249 and its other 23 on row 1250.
    const std::size_t middleAt = line.size();  // ten cells before a row's end: the URL crosses rows
    line += middle + " " + filler(50'000 - middle.size() - 1 + 10) + " ";
    const std::size_t unbrokenAt = line.size();  // a word longer than the cells looked at
    line += std::string(20'000, 'y') + " ";
    const std::size_t endAt = line.size();
    line += end;
    Term term(cols, 4);
    term.type(line);
    const CompiledLink url[] = {compiledLink(R"(https?://\S+)")};
    // An index into the string converts straight to a cell because the text is ASCII, one cell per
    // character, and starts at the top left of the screen. Only the first corner is filled in.
    const auto cellOf = [&](std::size_t i) { return FoundLink{std::uint16_t(i % cols), std::uint32_t(i / cols)}; };
    // Uses screen coordinates, unlike linkCells: the line takes about 3,000 rows on a terminal of
    // four, so most of it has scrolled out of the active area.
    const auto linkAt = [&](std::size_t i) -> std::optional<FoundLink> {
        const FoundLink c = cellOf(i);
        auto r = patternLinkAt(term.s(), term.pinAt(c.x0, c.y0, PointTag::screen), url, 0, true);
        EXPECT_TRUE(r.has_value());
        if (!r || !*r) return std::nullopt;
        const auto a = term.s().pages.pointFromPin(PointTag::screen, (*r)->selection.start());
        const auto b = term.s().pages.pointFromPin(PointTag::screen, (*r)->selection.end());
        return FoundLink{a->x, a->y, b->x, b->y};
    };
    // The last cell is at + len - 1 since the ends are inclusive. For the 23 characters of the
    // first link that is index 22, still on row 0.
    const auto whole = [&](std::size_t at, std::size_t len) {
        const FoundLink a = cellOf(at), b = cellOf(at + len - 1);
        return FoundLink{a.x0, a.y0, b.x0, b.y0};
    };
    // Guards the layout the cases rely on: 49,990 / 40 is 1249 and 50,023 / 40 is 1250. Changing
    // the column count or a URL can move the link onto a single row, and the two row cases would
    // then prove nothing.
    ASSERT_EQ((middleAt + middle.size()) / cols, middleAt / cols + 1) << "the middle link crosses a row";
    struct Case {
        const char* name;
        std::size_t cell;
        std::optional<FoundLink> link;
    };
    const Case cases[] = {
        {"the line's first cell", 0, whole(0, start.size())},
        {"the first link's last cell", start.size() - 1, whole(0, start.size())},
        {"the middle link, first row", middleAt + 2, whole(middleAt, middle.size())},
        {"the middle link, second row", middleAt + middle.size() - 2, whole(middleAt, middle.size())},
        {"the line's last cell", endAt + end.size() - 1, whole(endAt, end.size())},
        {"words between", middleAt + 500, std::nullopt},
        {"inside a word longer than the cells looked at", unbrokenAt + 10'000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linkAt(c.cell), c.link);
    }
}

// A URL longer than the cells searched around the pointer is found whole from
// any of its rows, and one past the longest link followed is no link from any.
TEST(SurfaceLinks, ALongLinkIsFoundWholeOrNotAtAll) {
    constexpr std::uint16_t cols = 80;
    const CompiledLink url[] = {compiledLink(config::defaultLinkRegex)};
    // Pads a 20-character prefix with the letters a to z in turn until the length is reached, so
    // the URL holds no blank that could end a match early.
    const auto urlOf = [](std::size_t len) {
        std::string u = "https://example.com/";
        for (std::size_t i = 0; u.size() < len; ++i) u += char('a' + i % 26);
        return u;
    };
    struct Case {
        const char* name;
        std::size_t length;
        bool found;
    };
    const Case cases[] = {
        {"5,000 characters", 5'000, true},
        {"just past the window either side", 9'000, true},
        {"past the longest link followed", 40'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string u = urlOf(c.length), before = "see ";
        Term term(cols, 4);
        term.type(before + u + " next");
        const std::size_t first = before.size(), last = first + u.size() - 1;
        // Looks from both ends, three cells inside each and the middle, since the distance to the
        // far end of the URL differs at each. For 5,000 characters the cells run from 4 to 5,003.
        for (const std::size_t at : {first, first + 3, (first + last) / 2, last - 3, last}) {
            SCOPED_TRACE(at);
            auto r = patternLinkAt(term.s(),
                                   term.pinAt(std::uint16_t(at % cols), std::uint32_t(at / cols), PointTag::screen),
                                   url, 0, true);
            ASSERT_TRUE(r.has_value());
            ASSERT_EQ(r->has_value(), c.found);
            if (!c.found) continue;
            // Reading the selection back proves that the wrapped rows join into the original URL
            // with no line break between them.
            auto text = selectionString(term.s(), (*r)->selection, false);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->size(), u.size());
            // Compared as a condition so that a mismatch does not print two strings of thousands
            // of characters, as EXPECT_EQ would.
            EXPECT_TRUE(*text == u);
        }
    }
}

TEST(SurfaceLinks, ScreenTextMapsEveryByteToItsCell) {
    Term term(6, 3);
    term.type("ab");
    // Prints the code point U+00E9 directly; it takes one cell but two bytes in UTF-8, so from
    // here on byte offsets run one ahead of cell positions.
    ASSERT_TRUE(term.t.print(0xE9).has_value());  // two bytes of one cell
    term.type("cdefg");
    const auto line = term.s().selectLine(term.pinAt(0, 0), std::nullopt);
    ASSERT_TRUE(line);
    auto text = ScreenText::of(term.s(), *line);
    ASSERT_TRUE(text);
    // The literal is split because a hex escape takes in as many hex digits as follow, and the
    // "cdef" after \xa9 would be read as part of it.
    EXPECT_EQ(std::string_view(text->text),
              "ab\xc3\xa9"
              "cdefg");
    EXPECT_EQ(text->text.c_str()[text->text.size()], '\0');
    const auto at = [&](std::size_t i) { return term.s().pages.pointFromPin(PointTag::active, *text->pinOf(i)); };
    // Bytes 2 and 3 are both halves of the accented letter in column 2, and byte 4 is "c" in
    // column 3. Byte 8 is "g", the second cell of the wrapped row. The index one past the last
    // byte has no cell.
    EXPECT_EQ(at(2)->x, 2u);
    EXPECT_EQ(at(3)->x, 2u);
    EXPECT_EQ(at(4)->x, 3u);
    EXPECT_EQ(at(8)->y, 1u);
    EXPECT_EQ(text->pinOf(text->text.size()), std::nullopt);
}

TEST(SurfaceLinks, CopyingTheUrlUnderThePointer) {
    struct Case {
        const char* output;
        std::string copied;
    };
    // One URL is found by pattern in the visible text. The other is set by an OSC 8 sequence
    // around the word "here", so what gets copied is the link's target and not the text on screen.
    const Case cases[] = {
        {"see https://example.com/t x", "https://example.com/t"},
        {"see \x1b]8;;https://example.com/o\x1b\\here\x1b]8;;\x1b\\ ok", "https://example.com/o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
        f.feed(c.output);
        const auto size = quorrel_surface_size(f.surface);
        EXPECT_FALSE(f.action("copy_url_to_clipboard"));  // the pointer is nowhere yet
        // Half a cell past column 5 is the middle of that cell, and with no padding a y of 1 lies
        // in the first row. Column 5 is inside "https" in one case and "here" in the other.
        quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 5.5, 1, QUORREL_MODS_SUPER);
        EXPECT_TRUE(f.action("copy_url_to_clipboard"));
        ASSERT_EQ(f.host.clipboard.size(), 1u);
        EXPECT_EQ(f.host.clipboard[0], c.copied);
        // Without super the pointer is over no link.
        quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 6.5, 1, QUORREL_MODS_NONE);
        EXPECT_FALSE(f.action("copy_url_to_clipboard"));
        EXPECT_EQ(f.host.clipboard.size(), 1u);
    }
}

TEST(SurfaceLinks, ADoubleClickOnALinkSelectsAllOfIt) {
    SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
    f.feed("see https://example.com/a-b x");
    const auto size = quorrel_surface_size(f.surface);
    // Column 13 is the "x" of "example". No modifier is held, yet the double click takes the whole
    // URL, where a lookup that honours modifiers would find no link.
    quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 13.5, 1, QUORREL_MODS_NONE);
    // The pointer stays put between the two press and release pairs, so the second press completes
    // a double click on the same cell.
    for (int i = 0; i < 2; ++i) {
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT, QUORREL_MODS_NONE);
    }
    quorrel_text_s t{};
    ASSERT_TRUE(quorrel_surface_read_selection(f.surface, &t));
    EXPECT_EQ(std::string(t.text, t.text_len), "https://example.com/a-b");
    quorrel_surface_free_text(f.surface, &t);
}

TEST(SurfaceLinks, ARightClickForTheMenuSelectsTheLinkUnderThePointer) {
    struct Case {
        int mods;
        std::string selected;
    };
    // The word starts after the colon, which separates words here, so "https" is missing from the
    // second result. That makes a word selection distinguishable from a link selection.
    const Case cases[] = {
        {QUORREL_MODS_SUPER, "https://example.com/a-b"},
        {QUORREL_MODS_NONE, "//example.com/a-b"},  // no link without its modifier: the word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        SurfaceFixture f("window-padding-x = 0\nwindow-padding-y = 0\n");
        f.feed("see https://example.com/a-b x");
        const auto size = quorrel_surface_size(f.surface);
        quorrel_surface_mouse_pos(f.surface, size.cell_width_px * 13.5, 1, quorrel_input_mods_e(c.mods));
        // The press alone makes the selection; it is read back without a release.
        quorrel_surface_mouse_button(f.surface, QUORREL_MOUSE_PRESS, QUORREL_MOUSE_RIGHT, quorrel_input_mods_e(c.mods));
        quorrel_text_s t{};
        ASSERT_TRUE(quorrel_surface_read_selection(f.surface, &t));
        EXPECT_EQ(std::string(t.text, t.text_len), c.selected);
        quorrel_surface_free_text(f.surface, &t);
    }
}

}  // namespace
}  // namespace quorrel::apprt::testing
