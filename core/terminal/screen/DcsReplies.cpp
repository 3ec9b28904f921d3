// DECRQSS replies from the terminal's state.

#include "terminal/screen/DcsReplies.h"

#include "terminal/parser/Reports.h"
#include "terminal/screen/Terminal.h"

namespace quorrel {

namespace {

using Result = std::expected<void, Error>;

// Appends one colour's SGR parameters. The prefixes carry their own leading semicolon, and the low
// and bright ones end just before the final digit: with the foreground prefixes, palette 1 gives
// ";31", 9 gives ";91" and 200 gives ";38:5:200".
Result color(ReplyBuffer& out, const Color& c, std::string_view low, std::string_view bright, std::string_view indexed,
             std::string_view direct) noexcept {
    switch (c.tag) {
    case ColorTag::palette: {
        const unsigned i = c.value[0];
        if (i < 8) {
            if (auto r = out.write(low); !r) return r;
            return out.writeUnsigned(i);
        }
        if (i < 16) {
            if (auto r = out.write(bright); !r) return r;
            return out.writeUnsigned(i - 8);
        }
        if (auto r = out.write(indexed); !r) return r;
        return out.writeUnsigned(i);
    }
    case ColorTag::rgb:
        // The direct prefix ends in two colons, which leaves the colour space field empty: 1, 2, 3
        // as a foreground becomes ";38:2::1:2:3".
        for (int k = 0; k < 3; ++k) {
            if (auto r = out.write(k == 0 ? direct : ":"); !r) return r;
            if (auto r = out.writeUnsigned(c.value[k]); !r) return r;
        }
        return {};
    // A colour with neither tag adds nothing, since the reply's leading 0 already stands for the
    // default.
    default: return {};
    }
}

Result sgr(ReplyBuffer& out, const Style& s) noexcept {
    // The reset comes first, so the string describes the whole style when replayed, and each later
    // code can start with a semicolon. A plain style yields "0m".
    if (auto r = out.write("0"); !r) return r;
    struct Flag {
        std::uint16_t bit;
        std::string_view code;
    };
    static constexpr Flag before[] = {{Style::bold, ";1"}, {Style::faint, ";2"}, {Style::italic, ";3"}};
    static constexpr Flag after[] = {{Style::overline, ";53"},
                                     {Style::blink, ";5"},
                                     {Style::inverse, ";7"},
                                     {Style::invisible, ";8"},
                                     {Style::strikethrough, ";9"}};
    for (const auto& f : before)
        if (s.flags & f.bit)
            if (auto r = out.write(f.code); !r) return r;
    if (const auto u = s.underline(); u != UnderlineStyle::none) {
        // A single underline is sent as plain 4. Other styles send their enumerator's number as a
        // subparameter, so renumbering UnderlineStyle changes the reply.
        if (auto r = out.write(u == UnderlineStyle::single ? ";4" : ";4:"); !r) return r;
        if (u != UnderlineStyle::single)
            if (auto r = out.writeUnsigned(unsigned(u)); !r) return r;
    }
    for (const auto& f : after)
        if (s.flags & f.bit)
            if (auto r = out.write(f.code); !r) return r;
    if (auto r = color(out, s.fg_color, ";3", ";9", ";38:5:", ";38:2::"); !r) return r;
    if (auto r = color(out, s.bg_color, ";4", ";10", ";48:5:", ";48:2::"); !r) return r;
    return out.write("m");
}

Result cursorShape(ReplyBuffer& out, const Terminal& t) noexcept {
    const bool blinking = t.modes.get(Mode::cursor_blinking);
    unsigned digit = 1;
    switch (t.screen().cursor.cursor_style) {
    case CursorStyle::block: digit = 1; break;
    case CursorStyle::underline: digit = 3; break;
    case CursorStyle::bar: digit = 5; break;
    }
    // Blinking shapes have the odd numbers and steady ones the even number after: a steady bar is
    // 5 + 1 = 6.
    if (auto r = out.writeUnsigned(blinking ? digit : digit + 1); !r) return r;
    return out.write(" q");
}

// Turns zero-based inclusive bounds into the one-based ones of the protocol: 0 and 23 with "r"
// give "1;24r".
Result pair(ReplyBuffer& out, unsigned a, unsigned b, std::string_view final) noexcept {
    if (auto r = out.writeUnsigned(a + 1); !r) return r;
    if (auto r = out.write(";"); !r) return r;
    if (auto r = out.writeUnsigned(b + 1); !r) return r;
    return out.write(final);
}

Result content(ReplyBuffer& out, DecrqssSetting setting, const Terminal& t) noexcept {
    const ScrollingRegion& region = t.scrolling_region;
    switch (setting) {
    case DecrqssSetting::sgr: return sgr(out, t.screen().cursor.style);
    case DecrqssSetting::decscusr: return cursorShape(out, t);
    case DecrqssSetting::decstbm: return pair(out, region.top, region.bottom, "r");
    case DecrqssSetting::decslrm:
        // Writing nothing is how a setting is reported as invalid: encodeResponse looks only at
        // whether the body has content.
        if (!t.modes.get(Mode::enable_left_right_margin)) return {};
        return pair(out, region.left, region.right, "s");
    case DecrqssSetting::none: return {};
    }
    return {};
}

}  // namespace

namespace decrqss {

std::expected<std::string_view, Error> encodeResponse(DecrqssSetting setting, const Terminal& terminal,
                                                      std::span<char, replyCapacity> buffer) noexcept {
    constexpr std::size_t prefix = 5;
    // The body is written behind a gap for the head, because the head's validity digit is known
    // only once the content has been produced.
    ReplyBuffer body(std::span<char>(buffer).subspan(prefix));
    if (auto r = content(body, setting, terminal); !r) return std::unexpected(r.error());
    if (auto r = body.write("\x1b\\"); !r) return std::unexpected(r.error());
    if (!body.terminate()) return std::unexpected(Error::NoSpaceLeft);
    const bool valid = body.size() > 2;
    const char head[prefix] = {'\x1b', 'P', valid ? '1' : '0', '$', 'r'};
    std::copy(head, head + prefix, buffer.data());
    return std::string_view(buffer.data(), prefix + body.size());
}

}  // namespace decrqss

}  // namespace quorrel
