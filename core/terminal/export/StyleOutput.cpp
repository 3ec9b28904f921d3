// The bytes of everything an export writes besides cell text: SGR sequences,
// the VT reset and colour preamble, and the HTML wrapper, style divisions,
// anchors and escaping.

#include <charconv>

#include "terminal/export/PageFormatter.h"

namespace quorrel {

namespace {

// A small fixed buffer that sequences are assembled in before one write.
template <std::size_t N>
struct Local {
    // Only the first len bytes are set. Nothing here grows, and put() and hex2() do not check for
    // room, so N must cover the longest sequence its user can build.
    char data[N];
    std::size_t len = 0;

    void put(std::string_view s) noexcept {
        s.copy(data + len, s.size());
        len += s.size();
    }
    void num(unsigned v) noexcept {
        auto r = std::to_chars(data + len, data + N, v);
        len = std::size_t(r.ptr - data);
    }
    // Two digits even for small values (10 gives "0a"), as the colour forms below depend on a
    // fixed width.
    void hex2(std::uint8_t v) noexcept {
        static constexpr char digits[] = "0123456789abcdef";
        data[len++] = digits[v >> 4];
        data[len++] = digits[v & 15];
    }
    std::string_view view() const noexcept { return {data, len}; }
};

// An empty result for a palette colour means no table was given, and the callers then write the
// index itself. They deal with the "none" tag before asking.
std::optional<RGB> resolved(const Color& c, const PaletteColors* palette) noexcept {
    if (c.tag == ColorTag::rgb) return c.rgbValue();
    if (c.tag == ColorTag::palette && palette) return (*palette)[c.value[0]];
    return std::nullopt;
}

// A colour of 255, 0, 16 with code 38 gives ESC[38;2;255;0;16m, and palette entry 4 without a
// table gives ESC[38;5;4m. Nothing is written for "none", which leaves the default that the
// preceding reset selected.
template <std::size_t N>
void sgrColor(Local<N>& b, unsigned code, const Color& c, const PaletteColors* palette) noexcept {
    if (c.tag == ColorTag::none) return;
    b.put("\x1b[");
    b.num(code);
    if (auto rgb = resolved(c, palette)) {
        b.put(";2;");
        b.num(rgb->r);
        b.put(";");
        b.num(rgb->g);
        b.put(";");
        b.num(rgb->b);
    } else {
        b.put(";5;");
        b.num(c.value[0]);
    }
    b.put("m");
}

// Without a palette table the colour refers to a CSS custom property, such as var(--vt-palette-4),
// so how it looks depends on that property being defined where the HTML is shown.
template <std::size_t N>
void cssColor(Local<N>& b, std::string_view property, const Color& c, const PaletteColors* palette) noexcept {
    if (c.tag == ColorTag::none) return;
    b.put(property);
    if (auto rgb = resolved(c, palette)) {
        b.put(": rgb(");
        b.num(rgb->r);
        b.put(", ");
        b.num(rgb->g);
        b.put(", ");
        b.num(rgb->b);
        b.put(");");
    } else {
        b.put(": var(--vt-palette-");
        b.num(c.value[0]);
        b.put(");");
    }
}

template <std::size_t N>
void hexColor(Local<N>& b, RGB c) noexcept {
    b.hex2(c.r);
    b.hex2(c.g);
    b.hex2(c.b);
}

// The escaped form of one byte-sized codepoint, or empty for "as is".
std::string_view htmlEntity(std::uint32_t cp) noexcept {
    switch (cp) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&#39;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return {};
    }
}

// Markup characters become entities, other ASCII passes as it is, and the rest becomes a decimal
// reference (0xE9 gives "&#233;"). The output is therefore plain ASCII and does not depend on the
// encoding a reader assumes.
std::expected<void, WriteError> writeEscaped(std::uint32_t cp, ByteWriter& w) noexcept {
    if (auto e = htmlEntity(cp); !e.empty()) return w.write(e);
    if (cp < 0x80) return w.writeByte(char(cp));
    Local<16> b;
    b.put("&#");
    b.num(cp);
    b.put(";");
    return w.write(b.view());
}

}  // namespace

std::size_t encodeUtf8(std::uint32_t cp, char out[4]) noexcept {
    // Surrogates and values past the Unicode range have no valid encoding and become U+FFFD, which
    // takes three bytes.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out[0] = char(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = char(0xC0 | (cp >> 6));
        out[1] = char(0x80 | (cp & 0x3F));
        return 2;
    }
    // Six bits go into each continuation byte: 0x20AC gives E2 82 AC.
    if (cp < 0x10000) {
        out[0] = char(0xE0 | (cp >> 12));
        out[1] = char(0x80 | ((cp >> 6) & 0x3F));
        out[2] = char(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
}

// Begins with a reset, so attributes of the style before it cannot linger and the result depends
// on this style alone. Everything is gathered in one buffer and handed over in a single write.
std::expected<void, WriteError> PageFormatter::writeStyleSgr(const Style& style, const PaletteColors* palette,
                                                             ByteWriter& writer) noexcept {
    // Reset, eight flags, one underline form and three colour sequences.
    Local<4 + 8 * 5 + 6 + 3 * 20> b;
    b.put(resetSequence);
    static constexpr std::pair<std::uint16_t, std::string_view> flags[] = {
        {Style::bold, "\x1b[1m"},          {Style::faint, "\x1b[2m"},     {Style::italic, "\x1b[3m"},
        {Style::blink, "\x1b[5m"},         {Style::inverse, "\x1b[7m"},   {Style::invisible, "\x1b[8m"},
        {Style::strikethrough, "\x1b[9m"}, {Style::overline, "\x1b[53m"},
    };
    for (const auto& [bit, seq] : flags)
        if (style.flags & bit) b.put(seq);
    // The underline form sits in bits 8 to 10 of the flags: 0x0300 gives 3, hence ESC[4:3m. Values
    // 5 to 7 share the last form.
    switch ((style.flags >> 8) & 7) {
    case 0: break;
    case 1: b.put("\x1b[4m"); break;
    case 2: b.put("\x1b[4:2m"); break;
    case 3: b.put("\x1b[4:3m"); break;
    case 4: b.put("\x1b[4:4m"); break;
    default: b.put("\x1b[4:5m"); break;
    }
    // The longest colour sequence has three three-digit values and takes 19 bytes, within the 20
    // reserved for each. A new flag or colour needs the buffer size raised with it.
    sgrColor(b, 38, style.fg_color, palette);
    sgrColor(b, 48, style.bg_color, palette);
    sgrColor(b, 58, style.underline_color, palette);
    return writer.write(b.view());
}

std::expected<void, WriteError> PageFormatter::writeReset(ByteWriter& writer) noexcept {
    return writer.write(resetSequence);
}

// Sets the default foreground and background with OSC 10 and 11. A foreground of 255, 128, 0 gives
// ESC]10;rgb:ff/80/00 followed by ESC and a backslash. With neither colour given, the write is
// empty.
std::expected<void, WriteError> PageFormatter::writeColorPreamble(std::optional<RGB> foreground,
                                                                  std::optional<RGB> background,
                                                                  ByteWriter& writer) noexcept {
    Local<64> b;
    auto one = [&](std::string_view intro, RGB c) {
        b.put(intro);
        b.hex2(c.r);
        b.put("/");
        b.hex2(c.g);
        b.put("/");
        b.hex2(c.b);
        b.put("\x1b\\");
    };
    if (foreground) one("\x1b]10;rgb:", *foreground);
    if (background) one("\x1b]11;rgb:", *background);
    return writer.write(b.view());
}

std::expected<void, WriteError> PageFormatter::openWrapper(std::optional<RGB> background, std::optional<RGB> foreground,
                                                           ByteWriter& writer) noexcept {
    Local<128> b;
    // "white-space: pre" keeps runs of spaces and the line breaks of the text, which HTML would
    // otherwise collapse. The division is left open, and wrapperClosing has to follow once the
    // content is written.
    b.put("<div style=\"font-family: monospace; white-space: pre;");
    if (background) {
        b.put("background-color: #");
        hexColor(b, *background);
        b.put(";");
    }
    if (foreground) {
        b.put("color: #");
        hexColor(b, *foreground);
        b.put(";");
    }
    b.put("\">");
    return writer.write(b.view());
}

std::expected<void, WriteError> PageFormatter::writeHtmlCodepoint(std::uint32_t cp, ByteWriter& writer) noexcept {
    // Keeps the low 21 bits, enough for every Unicode codepoint; higher bits are ignored.
    return writeEscaped(cp & 0x1FFFFF, writer);
}

std::expected<void, WriteError> PageFormatter::openStyleDivision(const PaletteColors* palette, const Style& style,
                                                                 ByteWriter& writer) noexcept {
    Local<512> b;
    // A division would normally start a new line; "display: inline" lets styled runs share a row.
    b.put("<div style=\"display: inline;");
    cssColor(b, "color", style.fg_color, palette);
    cssColor(b, "background-color", style.bg_color, palette);
    cssColor(b, "text-decoration-color", style.underline_color, palette);
    const unsigned underline = (style.flags >> 8) & 7;
    const bool strike = style.flags & Style::strikethrough, over = style.flags & Style::overline,
               blink = style.flags & Style::blink;
    // All lines go into one declaration, because a second text-decoration-line would replace the
    // first. Underline with strikethrough gives "text-decoration-line: underline line-through;".
    if (underline || strike || over || blink) {
        b.put("text-decoration-line:");
        if (underline) b.put(" underline");
        if (strike) b.put(" line-through");
        if (over) b.put(" overline");
        if (blink) b.put(" blink");
        b.put(";");
    }
    // Follows the same numbering as the SGR forms, with 5 and above drawn as dashed.
    switch (underline) {
    case 0: break;
    case 1: b.put("text-decoration-style: solid;"); break;
    case 2: b.put("text-decoration-style: double;"); break;
    case 3: b.put("text-decoration-style: wavy;"); break;
    case 4: b.put("text-decoration-style: dotted;"); break;
    default: b.put("text-decoration-style: dashed;"); break;
    }
    if (style.flags & Style::bold) b.put("font-weight: bold;");
    if (style.flags & Style::italic) b.put("font-style: italic;");
    if (style.flags & Style::faint) b.put("opacity: 0.5;");
    // Hidden text still takes up its space, so the columns after it stay in place.
    if (style.flags & Style::invisible) b.put("visibility: hidden;");
    if (style.flags & Style::inverse) b.put("filter: invert(100%);");
    b.put("\">");
    return writer.write(b.view());
}

// The address is written piece by piece, so its length is not bound by a buffer. Escaping keeps a
// double quote in it from ending the attribute: a"b becomes a&quot;b. The anchor is left open for
// the text that follows, and a failed write can leave part of the tag behind.
std::expected<void, WriteError> PageFormatter::openLink(std::string_view uri, ByteWriter& writer) noexcept {
    if (auto r = writer.write("<a href=\""); !r) return r;
    for (unsigned char c : uri)
        if (auto r = writeEscaped(c, writer); !r) return r;
    return writer.write("\">");
}

}  // namespace quorrel
