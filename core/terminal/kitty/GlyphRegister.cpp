// A glyph registration: options, the base64 outline and its glyf parse.

#include <algorithm>
#include <array>
#include <new>

#include "terminal/kitty/GlyphProtocol.h"

namespace quorrel::kitty {

namespace {

// Turns a registration command into a stored outline, reporting the first check that fails as a
// GlyphError. registerGlyph drives it: the code point, then readOptions, then decodeStrict on the
// text after the last separator, then parseGlyf on the decoded bytes. The registry is touched only
// by the insert at the end, so a registration refused by a check leaves an earlier entry in place.
// The order of the checks decides which error a program sees, so moving one changes the replies.
constexpr std::size_t kMaxOutlineBytes = 65'536;
// Limits the stored points, not the input: at 12 bytes each, 5461 points (65,532 bytes) pass and
// 5462 do not.
constexpr std::size_t kMaxPointBytes = 65'536;
constexpr std::size_t kPointBytes = 12;  // two 32-bit coordinates and a flag, as stored

using Unexpected = std::unexpected<GlyphError>;

// A value that fails to parse sets `bad` and returns nothing, so the caller has to test `bad`
// before dereferencing. An absent option is no error and gives `fallback`.
std::optional<std::uint32_t> decimalOption(const GlyphCommand& cmd, std::string_view key, std::uint32_t fallback,
                                           bool& bad) noexcept {
    const auto v = cmd.option(key);
    if (!v) return fallback;
    const auto n = parseGlyphNumber(*v, 10, 0xFFFF'FFFFULL);
    if (!n) bad = true;
    return n;
}

// `second` marks the word after the comma: "center,baseline" passes and "baseline,center" is
// refused.
std::optional<GlyphAlign> alignWord(std::string_view w, bool second) noexcept {
    if (w == "start") return GlyphAlign::start;
    if (w == "center") return GlyphAlign::center;
    if (w == "end") return GlyphAlign::end;
    if (second && w == "baseline") return GlyphAlign::baseline;
    return std::nullopt;
}

// A pad number from 0 to 1; only 15 fraction digits count.
std::optional<double> padValue(std::string_view t) noexcept {
    // A minus is tolerated only in front of zero: "-0.0" gives 0, while "-0.5" is refused at the
    // end.
    bool negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    std::uint64_t whole = 0, frac = 0, scale = 1;
    bool dot = false, digits = false;
    int fracDigits = 0;
    for (char c : t) {
        if (c == '.') {
            if (dot) return std::nullopt;
            dot = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (!dot) {
                whole = whole * 10 + unsigned(c - '0');
                // Keeps `whole` at 0 or 1, so a long run of digits cannot overflow it; leading
                // zeros still pass.
                if (whole > 1) return std::nullopt;
            } else if (fracDigits < 15) {
                // "0.25" ends with frac 25 and scale 100. Later digits are checked but not added,
                // which keeps both numbers within 10^15, exact in a double.
                frac = frac * 10 + unsigned(c - '0');
                scale *= 10;
                ++fracDigits;
            }
        } else {
            return std::nullopt;
        }
    }
    // Catches an empty value, a lone sign and a lone dot; "1." and ".5" pass.
    if (!digits) return std::nullopt;
    if (whole == 1 && frac != 0) return std::nullopt;
    if (negative && (whole != 0 || frac != 0)) return std::nullopt;
    return double(whole) + double(frac) / double(scale);
}

// Starts from the defaults of GlyphEntry and leaves the outline empty for registerGlyph to fill
// in. The format is looked at twice, so that a known but unsupported one is reported only after
// the other options have proved valid.
std::expected<GlyphEntry, GlyphError> readOptions(const GlyphCommand& cmd) noexcept {
    GlyphEntry e;
    if (const auto fmt = cmd.option("fmt"); fmt && *fmt != "glyf" && *fmt != "colrv0" && *fmt != "colrv1")
        return Unexpected(GlyphError::InvalidOptions);
    bool bad = false;
    const auto upm = decimalOption(cmd, "upm", 1000, bad);
    if (bad) return Unexpected(GlyphError::InvalidOptions);
    // Falls back to the `upm` just read, not to 1000: "upm=2048" alone gives 2048 for all three
    // values.
    const auto aw = decimalOption(cmd, "aw", *upm, bad);
    if (bad) return Unexpected(GlyphError::InvalidOptions);
    const auto lh = decimalOption(cmd, "lh", *upm, bad);
    if (bad || *upm == 0 || *aw == 0 || *lh == 0) return Unexpected(GlyphError::InvalidOptions);
    e.upm = *upm;
    e.aw = *aw;
    e.lh = *lh;
    if (const auto w = cmd.option("width")) {
        if (*w != "1" && *w != "2") return Unexpected(GlyphError::InvalidOptions);
        e.width = std::uint8_t((*w)[0] - '0');
    }
    if (const auto s = cmd.option("size")) {
        static constexpr std::array<std::string_view, 5> names{"height", "advance", "contain", "cover", "stretch"};
        const auto it = std::find(names.begin(), names.end(), *s);
        if (it == names.end()) return Unexpected(GlyphError::InvalidOptions);
        // Relies on `names` following the order of the GlyphSize enumerators: "contain" is found
        // at index 2, the value of GlyphSize::contain.
        e.size = GlyphSize(it - names.begin());
    }
    if (const auto a = cmd.option("align")) {
        const std::size_t comma = a->find(',');
        if (comma == std::string_view::npos) return Unexpected(GlyphError::InvalidOptions);
        const std::string_view rest = a->substr(comma + 1);
        if (rest.find(',') != std::string_view::npos) return Unexpected(GlyphError::InvalidOptions);
        const auto x = alignWord(a->substr(0, comma), false), y = alignWord(rest, true);
        if (!x || !y) return Unexpected(GlyphError::InvalidOptions);
        e.align_x = *x;
        e.align_y = *y;
    }
    if (auto p = cmd.option("pad")) {
        std::string_view rest = *p;
        for (int i = 0; i < 4; ++i) {
            const std::size_t comma = rest.find(',');
            // The first three numbers must be followed by a comma and the fourth must not: "0,0,0"
            // fails at i = 2 and "0,0,0,0,0" at i = 3.
            if ((i < 3) == (comma == std::string_view::npos)) return Unexpected(GlyphError::InvalidOptions);
            const auto v = padValue(rest.substr(0, comma));
            if (!v) return Unexpected(GlyphError::InvalidOptions);
            e.pad[i] = *v;
            if (comma != std::string_view::npos) rest.remove_prefix(comma + 1);
        }
        // Pads that use up the whole extent are not an error; all four are dropped. With 0.5 in
        // slots 0 and 2 the sum reaches 1 and the glyph is stored unpadded.
        if (e.pad[0] + e.pad[2] >= 1 || e.pad[1] + e.pad[3] >= 1) e.pad[0] = e.pad[1] = e.pad[2] = e.pad[3] = 0;
    }
    const auto fmt = cmd.option("fmt");
    if (fmt && *fmt != "glyf") return Unexpected(GlyphError::UnsupportedFormat);
    return e;
}

int base64Digit(std::uint8_t c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict standard base64 into `out`; the decoded length, or none.
std::optional<std::size_t> decodeStrict(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept {
    std::size_t n = 0;
    // The length of `in` must be a multiple of four, or the inner loop would read past its end,
    // and `out` must be large enough for the result. registerGlyph sees to both.
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t c = in[i + std::size_t(k)];
            // Elsewhere "=" falls through to base64Digit, which refuses it. Once padding has
            // begun, any other character is refused too, so "QQ=A" fails.
            if (c == '=' && last && k >= 2) {
                ++pad;
                v[k] = 0;
                continue;
            }
            if (pad || (v[k] = base64Digit(c)) < 0) return std::nullopt;
        }
        const std::uint32_t bits =
            std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
        // Bits that padding leaves unused must be zero, so each byte string has one spelling:
        // "TQ==" gives 0x4D0000 and passes, "TR==" gives 0x4D1000 and fails.
        if ((pad == 1 && (bits & 0xFF)) || (pad == 2 && (bits & 0xFFFF))) return std::nullopt;
        const int bytes = 3 - pad;
        for (int k = 0; k < bytes; ++k) out[n++] = std::uint8_t(bits >> (16 - 8 * k));
    }
    return n;
}

// A cursor over big-endian data. A read that would pass the end returns false and leaves the
// position and the output alone.
struct GlyfReader {
    std::span<const std::uint8_t> d;
    std::size_t pos = 0;
    bool u8(std::uint8_t& v) noexcept {
        if (pos + 1 > d.size()) return false;
        v = d[pos++];
        return true;
    }
    bool u16(std::uint16_t& v) noexcept {
        if (pos + 2 > d.size()) return false;
        v = std::uint16_t(d[pos] << 8 | d[pos + 1]);
        pos += 2;
        return true;
    }
};

// Coordinates are stored as deltas, all x before all y, so the two calls share one reader and must
// come in that order. `flags` needs an entry for each point.
bool readCoordinates(GlyfReader& r, std::span<const std::uint8_t> flags, std::vector<GlyphPoint>& points, bool xAxis) {
    const std::uint8_t shortBit = xAxis ? 0x02 : 0x04, sameBit = xAxis ? 0x10 : 0x20;
    std::int32_t value = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::uint8_t f = flags[i];
        // The second bit changes meaning with the first. For x, 0x12 adds the next byte, 0x02
        // subtracts it, 0x10 repeats the last value without reading, and 0x00 reads a signed
        // 16-bit delta.
        if (f & shortBit) {
            std::uint8_t b;
            if (!r.u8(b)) return false;
            value += (f & sameBit) ? std::int32_t(b) : -std::int32_t(b);
        } else if (!(f & sameBit)) {
            std::uint16_t raw;
            if (!r.u16(raw)) return false;
            value += std::int16_t(raw);
        }
        (xAxis ? points[i].x : points[i].y) = value;
    }
    return true;
}

}  // namespace

std::expected<GlyphOutline, GlyphError> parseGlyf(std::span<const std::uint8_t> data) noexcept {
    GlyfReader r{data};
    std::uint16_t raw;
    // The header is ten bytes: the contour count and a bounding box, which is skipped and not
    // compared with the points.
    if (!r.u16(raw) || data.size() < 10) return Unexpected(GlyphError::MalformedPayload);
    r.pos = 10;
    const std::int16_t contours = std::int16_t(raw);
    if (contours < 0) return Unexpected(GlyphError::CompositeUnsupported);
    GlyphOutline out;
    if (contours == 0) {
        std::uint16_t instructions;
        // A glyph without contours may end right after the header or carry a zero instruction
        // count; both give an empty outline.
        if (data.size() - r.pos < 2 || (r.u16(instructions) && instructions == 0)) return out;
        return Unexpected(GlyphError::HintingUnsupported);
    }
    try {
        out.contour_ends.resize(std::size_t(contours));
        for (auto& end : out.contour_ends) {
            if (!r.u16(end)) return Unexpected(GlyphError::MalformedPayload);
            // Ends must rise strictly, so the last one is the highest point index and the point
            // count can be taken from it alone.
            if (&end != &out.contour_ends.front() && end <= *(&end - 1))
                return Unexpected(GlyphError::MalformedPayload);
        }
        std::uint16_t instructions;
        if (!r.u16(instructions)) return Unexpected(GlyphError::MalformedPayload);
        if (instructions != 0) return Unexpected(GlyphError::HintingUnsupported);
        const std::size_t count = std::size_t(out.contour_ends.back()) + 1;
        // Comes before the resize, since an end of 65,535 in two bytes of input would otherwise
        // ask for 65,536 points.
        if (count * kPointBytes > kMaxPointBytes) return Unexpected(GlyphError::PayloadTooLarge);
        out.points.resize(count);
        std::vector<std::uint8_t> flags;
        flags.reserve(count);
        while (flags.size() < count) {
            std::uint8_t f;
            if (!r.u8(f)) return Unexpected(GlyphError::MalformedPayload);
            flags.push_back(f);
            if (f & 0x08) {
                std::uint8_t repeat;
                // The repeats add to the flag already pushed: a repeat of 3 covers four points.
                // Refusing a run past the last point keeps `flags` exactly `count` long.
                if (!r.u8(repeat) || flags.size() + repeat > count) return Unexpected(GlyphError::MalformedPayload);
                flags.insert(flags.end(), repeat, f);
            }
        }
        if (!readCoordinates(r, flags, out.points, true) || !readCoordinates(r, flags, out.points, false))
            return Unexpected(GlyphError::MalformedPayload);
        for (std::size_t i = 0; i < count; ++i) out.points[i].on_curve = flags[i] & 0x01;
    } catch (const std::bad_alloc&) {
        return Unexpected(GlyphError::OutOfMemory);
    }
    return out;
}

std::expected<std::uint32_t, GlyphError> registerGlyph(GlyphRegistry& registry, const GlyphCommand& cmd) noexcept {
    const auto cp = cmd.codepoint();
    if (!cp) return Unexpected(GlyphError::MalformedPayload);
    auto entry = readOptions(cmd);
    if (!entry) return Unexpected(entry.error());
    const std::span<const std::uint8_t> text = std::span(cmd.payload).subspan(cmd.separator + 1);
    if (text.size() % 4 != 0) return Unexpected(GlyphError::MalformedPayload);
    // Works out the decoded size so that a long outline is refused before decoding: eight
    // characters ending in "==" give 6 - 2 = 4 bytes.
    std::size_t decoded = text.size() / 4 * 3;
    for (std::size_t i = text.size() >= 2 ? text.size() - 2 : 0; i < text.size(); ++i)
        if (text[i] == '=') --decoded;
    if (decoded > kMaxOutlineBytes) return Unexpected(GlyphError::PayloadTooLarge);
    std::vector<std::uint8_t> buffer;
    try {
        // Sized for the largest outline allowed; the check above keeps decodeStrict inside it.
        buffer.resize(kMaxOutlineBytes);
    } catch (const std::bad_alloc&) {
        return Unexpected(GlyphError::OutOfMemory);
    }
    const auto n = decodeStrict(text, buffer);
    if (!n) return Unexpected(GlyphError::MalformedPayload);
    auto outline = parseGlyf(std::span(buffer).first(*n));
    if (!outline) return Unexpected(outline.error());
    // Tested after the outline, so a malformed outline for a code point outside the namespace is
    // reported as malformed.
    if (!glyphInNamespace(*cp)) return Unexpected(GlyphError::OutOfNamespace);
    entry->outline = std::move(*outline);
    try {
        registry.insert(*cp, std::move(*entry));
    } catch (const std::bad_alloc&) {
        return Unexpected(GlyphError::OutOfMemory);
    }
    return *cp;
}

}  // namespace quorrel::kitty
