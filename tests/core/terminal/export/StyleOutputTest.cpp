/*
 * Checks the static building blocks of PageFormatter that turn styles, colours, links and
 * characters into vt sequences or html. capture runs one of them on a string writer and returns
 * what was written, so the tests compare whole strings, and the order of the parts counts as much
 * as their content. Styles come from flagStyle and underlined or are put together field by field.
 * The last test also exports a whole page, to show the same escaping applied to real cells and a
 * real link.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ExportFixture.h"

namespace quorrel::testing {
namespace {

// Flushes before returning, because the string is complete only after that.
std::string capture(const std::function<std::expected<void, WriteError>(ByteWriter&)>& fn) {
    std::string out;
    StringWriter w(out);
    EXPECT_TRUE(fn(w).has_value());
    EXPECT_TRUE(w.flush().has_value());
    return out;
}

Style underlined(UnderlineStyle u, Color color = {}) {
    Style s;
    s.setUnderline(u);
    s.underline_color = color;
    return s;
}

TEST(StyleOutput, SgrSequences) {
    PaletteColors palette{};
    palette[4] = RGB{0, 0, 238};
    Style fgBold = flagStyle(Style::bold);
    fgBold.fg_color = Color::rgb(255, 0, 10);
    Style curly7 = underlined(UnderlineStyle::none);
    // Puts the raw value 7 into the underline bits, which start at bit 8 of flags, without going
    // through setUnderline. It is written as 4:5, the dashed form.
    curly7.flags |= 7 << 8;
    // Each sequence begins with a reset, so it does not depend on the style before it, and the
    // default style is the reset alone. Attributes come before colours. Palette colour 4 stays an
    // index (48;5;4) when no palette is given and becomes its RGB value (48;2;0;0;238) when one
    // is.
    const struct {
        const char* name;
        Style style;
        const PaletteColors* palette;
        std::string want;
    } cases[] = {
        {"default", Style{}, nullptr, "\x1b[0m"},
        {"bg palette", bgStyle(4), nullptr, "\x1b[0m\x1b[48;5;4m"},
        {"bg palette resolved", bgStyle(4), &palette, "\x1b[0m\x1b[48;2;0;0;238m"},
        {"flag order", flagStyle(Style::bold | Style::faint | Style::italic), nullptr, "\x1b[0m\x1b[1m\x1b[2m\x1b[3m"},
        {"all flags",
         flagStyle(Style::bold | Style::faint | Style::italic | Style::blink | Style::inverse | Style::invisible |
                   Style::strikethrough | Style::overline),
         nullptr, "\x1b[0m\x1b[1m\x1b[2m\x1b[3m\x1b[5m\x1b[7m\x1b[8m\x1b[9m\x1b[53m"},
        {"curly coloured", underlined(UnderlineStyle::curly, Color::palette(196)), nullptr,
         "\x1b[0m\x1b[4:3m\x1b[58;5;196m"},
        {"underline 7 is dashed", curly7, nullptr, "\x1b[0m\x1b[4:5m"},
        {"rgb fg", fgBold, nullptr, "\x1b[0m\x1b[1m\x1b[38;2;255;0;10m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capture([&](ByteWriter& w) { return PageFormatter::writeStyleSgr(c.style, c.palette, w); }), c.want);
    }
}

TEST(StyleOutput, HtmlStyleDivisions) {
    Style fgBold = flagStyle(Style::bold);
    fgBold.fg_color = Color::rgb(255, 0, 10);
    fgBold.setUnderline(UnderlineStyle::single);
    // Combines four decorations with other flags. Underline, strikethrough, overline and blink
    // have to share one text-decoration-line property, because in CSS a second declaration of it
    // would replace the first.
    Style mixed = flagStyle(Style::strikethrough | Style::overline | Style::blink | Style::italic | Style::faint |
                            Style::invisible | Style::inverse);
    mixed.setUnderline(UnderlineStyle::dotted);
    mixed.bg_color = Color::palette(4);
    const struct {
        const char* name;
        Style style;
        std::string props;
    } cases[] = {
        {"fg bold underline", fgBold,
         "color: rgb(255, 0, 10);text-decoration-line: underline;text-decoration-style: solid;font-weight: bold;"},
        {"curly coloured", underlined(UnderlineStyle::curly, Color::palette(196)),
         "text-decoration-color: var(--vt-palette-196);text-decoration-line: underline;text-decoration-style: wavy;"},
        {"blink alone", flagStyle(Style::blink), "text-decoration-line: blink;"},
        {"everything", mixed,
         "background-color: var(--vt-palette-4);text-decoration-line: underline line-through overline blink;"
         "text-decoration-style: dotted;font-style: italic;opacity: 0.5;visibility: hidden;filter: invert(100%);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a palette, colours refer to the --vt-palette variables by index. The division is
        // left open; closing it is up to the caller.
        EXPECT_EQ(capture([&](ByteWriter& w) { return PageFormatter::openStyleDivision(nullptr, c.style, w); }),
                  "<div style=\"display: inline;" + c.props + "\">");
    }
}

TEST(StyleOutput, PreambleAndWrapper) {
    // Foreground is sequence 10 and background 11, with two hex digits per channel: 1, 171, 255
    // becomes 01/ab/ff. The leading zero matters for small values. A colour that is not set is
    // left out altogether.
    EXPECT_EQ(capture([](ByteWriter& w) {
                  return PageFormatter::writeColorPreamble(RGB{1, 171, 255}, RGB{1, 2, 3}, w);
              }),
              "\x1b]10;rgb:01/ab/ff\x1b\\\x1b]11;rgb:01/02/03\x1b\\");
    EXPECT_EQ(capture([](ByteWriter& w) {
                  return PageFormatter::writeColorPreamble(std::nullopt, RGB{1, 2, 3}, w);
              }),
              "\x1b]11;rgb:01/02/03\x1b\\");
    // The arguments are in the opposite order to writeColorPreamble: background first, then
    // foreground.
    EXPECT_EQ(capture([](ByteWriter& w) {
                  return PageFormatter::openWrapper(RGB{0, 0, 0xee}, RGB{0xab, 1, 2}, w);
              }),
              "<div style=\"font-family: monospace; white-space: pre;background-color: #0000ee;color: #ab0102;\">");
}

// Terminal content is untrusted: nothing it holds may open markup.
TEST(StyleOutput, HtmlEscapingKeepsOutputPureAscii) {
    // The lambda names its return type because its two return statements, r and an empty list,
    // would not give the compiler one type to deduce. It stops at the first failed write.
    std::string text = capture([](ByteWriter& w) -> std::expected<void, WriteError> {
        for (std::uint32_t cp : {U'<', U'b', U'>', U'&', U'\'', U'x', U'\'', U'"', U'\u00e9', U'\U0001F600'})
            if (auto r = PageFormatter::writeHtmlCodepoint(cp, w); !r) return r;
        return {};
    });
    // Characters beyond ASCII become decimal references, such as U+1F600 as 128512, while a plain
    // x is copied as it is.
    EXPECT_EQ(text, "&lt;b&gt;&amp;&#39;x&#39;&quot;&#233;&#128512;");

    EXPECT_EQ(capture([](ByteWriter& w) { return PageFormatter::openLink("x\"><script>\xc3\xa9", w); }),
              "<a href=\"x&quot;&gt;&lt;script&gt;&#195;&#169;\">");

    Term t(8, 1);
    // The link is never ended in the terminal, yet the export closes it before the wrapper.
    ASSERT_TRUE(t.s().startHyperlink("javascript:\"<x>", std::nullopt).has_value());
    t.type("<i>&");
    PageFormatter pf;
    pf.options = opts(FormatEmit::html);
    const std::string html = formatPage(t, pf).text;
    EXPECT_EQ(html,
              "<div style=\"font-family: monospace; white-space: pre;\">"
              "<a href=\"javascript:&quot;&lt;x&gt;\">&lt;i&gt;&amp;</a></div>");
}

}  // namespace
}  // namespace quorrel::testing
