// The glyph-registration protocol: commands and replies, the registry's
// order and limit, registration options and the glyf outline parse.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/kitty/ApcExecute.h"
#include "terminal/kitty/GlyphProtocol.h"

namespace quorrel::kitty {
namespace {

std::string b64(const std::vector<std::uint8_t>& in) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (i + 1 < in.size() ? in[i + 1] << 8 : 0) |
                                (i + 2 < in.size() ? in[i + 2] : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < in.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

void be16(std::vector<std::uint8_t>& v, int x) {
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}

// A glyf simple glyph: header, contour ends, instruction length, then
// `tail` (flags and coordinates).
std::vector<std::uint8_t> glyf(int contours, std::vector<int> ends, int instructions = 0,
                               std::vector<std::uint8_t> tail = {}) {
    std::vector<std::uint8_t> v;
    be16(v, contours);
    for (int i = 0; i < 4; ++i) be16(v, 0);
    for (int e : ends) be16(v, e);
    be16(v, instructions);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// A triangle: three on-curve points with short positive deltas.
std::vector<std::uint8_t> triangle() { return glyf(1, {2}, 0, {0x37, 0x37, 0x37, 1, 2, 3, 4, 5, 6}); }

std::string glyphRun(GlyphRegistry& registry, const std::string& text) {
    ApcHandler h;
    h.start();
    const std::string s = "25a1;" + text;
    h.feedSlice({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    auto cmd = h.end();
    if (!cmd) return "<none>";
    const auto reply = executeGlyph(registry, std::get<GlyphCommand>(*cmd));
    if (!reply) return "";
    ApcReplyBuffer buf;
    return std::string(encodeGlyphReply(*reply, buf));
}

std::string glyphReply(const std::string& body) { return "\x1b_25a1;" + body + "\x1b\\"; }

TEST(GlyphProtocol, CommandsAndReplies) {
    GlyphRegistry r;
    const std::string tri = b64(triangle());
    struct Case {
        std::string command, reply;
    } cases[] = {
        {"s", glyphReply("s;fmt=glyf")},
        {"q;cp=E000", glyphReply("q;cp=e000;status=")},
        {"q;cp=41", glyphReply("q;cp=41;status=")},
        {"q", ""},
        {"q;cp=zz", ""},
        {"x;", "<none>"},
        {"r;cp=e000", "<none>"},  // no outline separator
        {"r;cp=e0a0;" + tri, glyphReply("r;cp=e0a0;status=0")},
        {"q;cp=e0a0", glyphReply("q;cp=e0a0;status=glossary")},
        {"r;cp=41;" + tri, glyphReply("r;cp=41;status=1;reason=out_of_namespace")},
        {"r;cp=41;AAA", glyphReply("r;cp=41;status=1;reason=malformed_payload")},  // namespace is tested last
        {"r;fmt=glyf;" + tri, glyphReply("r;cp=0;status=1;reason=malformed_payload")},
        {"r;cp=e001;reply=2;" + tri, ""},
        {"r;cp=e001;reply=0;AAA", ""},
        {"r;cp=e001;reply=2;AAA", glyphReply("r;cp=e001;status=1;reason=malformed_payload")},
        {"r;cp=e002;" + b64(glyf(-1, {})), glyphReply("r;cp=e002;status=1;reason=composite_unsupported")},
        {"r;cp=e002;" + b64(glyf(1, {2}, 1)), glyphReply("r;cp=e002;status=1;reason=hinting_unsupported")},
        {"r;cp=e002;fmt=colrv1;" + tri, glyphReply("r;cp=e002;status=1;reason=malformed_payload")},
        {"c;cp=zz", glyphReply("c;status=1;reason=malformed_payload")},
        {"c;cp=41", glyphReply("c;status=1;reason=out_of_namespace")},
        {"c;cp=e0a0", glyphReply("c;status=0")},
        {"q;cp=e0a0", glyphReply("q;cp=e0a0;status=")},
    };
    for (const auto& c : cases) EXPECT_EQ(glyphRun(r, c.command), c.reply) << c.command;
    EXPECT_EQ(r.size(), 1U);  // e001
    EXPECT_EQ(glyphRun(r, "c"), glyphReply("c;status=0"));
    EXPECT_TRUE(r.empty());
}

TEST(GlyphProtocol, RegistryKeepsTheLatest1024) {
    GlyphRegistry r;
    const std::string tri = b64(triangle());
    const auto reg = [&](std::uint32_t cp) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", cp);
        glyphRun(r, std::string("r;reply=0;cp=") + hex + ";" + tri);
    };
    for (std::uint32_t i = 0; i < 1024; ++i) reg(0xE000 + i);
    reg(0xE000);  // moved to the end
    reg(0xF000);  // evicts the oldest: now E001
    EXPECT_EQ(r.size(), 1024U);
    EXPECT_TRUE(r.find(0xE000));
    EXPECT_FALSE(r.find(0xE001));
    EXPECT_EQ(r.order().back(), 0xF000U);
}

TEST(GlyphProtocol, RegistrationOptions) {
    const std::string tri = b64(triangle());
    struct Case {
        std::string options;
        bool ok;
    } cases[] = {
        {"width=2", true},
        {"width=3", false},
        {"width=12", false},
        {"upm=0", false},
        {"upm=+2_048", true},
        {"aw=-0", false},
        {"size=cover", true},
        {"size=big", false},
        {"align=center", false},
        {"align=start,baseline,x", false},
        {"align=end,baseline", true},
        {"align=baseline,end", false},
        {"pad=0,0,0", false},
        {"pad=0,0,0,0,0", false},
        {"pad=.5,1.,0,0", true},
        {"pad=1.5,0,0,0", false},
        {"pad=-0,0,0,0", true},
        {"pad=-0.5,0,0,0", false},
        {"pad=+,0,0,0", false},
        {"pad=1.0000000000000001,0,0,0", true},
        {"fmt=svg", false},
    };
    for (const auto& c : cases) {
        GlyphRegistry r;
        const std::string out = glyphRun(r, "r;cp=e000;" + c.options + ";" + tri);
        EXPECT_EQ(out == glyphReply("r;cp=e000;status=0"), c.ok) << c.options << " " << out;
    }
    GlyphRegistry r;
    glyphRun(r, "r;cp=e000;upm=2048;" + tri);
    EXPECT_EQ(r.find(0xE000)->aw, 2048U);
    EXPECT_EQ(r.find(0xE000)->lh, 2048U);
    glyphRun(r, "r;cp=e000;pad=0.5,0,0.5,0;" + tri);
    EXPECT_EQ(r.find(0xE000)->pad[0], 0.0);  // the two add up to 1: all become 0
    glyphRun(r, "r;cp=e000;pad=0.4,0,0.5,0;" + tri);
    EXPECT_EQ(r.find(0xE000)->pad[0], 0.4);
}

TEST(GlyphProtocol, OutlineParse) {
    const auto tri = parseGlyf(triangle());
    ASSERT_TRUE(tri);
    ASSERT_EQ(tri->points.size(), 3U);
    EXPECT_EQ(tri->points[2].x, 6);  // 1 + 2 + 3
    EXPECT_EQ(tri->points[2].y, 15);
    EXPECT_TRUE(tri->points[0].on_curve);

    // 5,461 points fit the point array's limit, 5,462 do not; the flags use
    // a repeat count and every coordinate stays put (bit 4/5 set, 1/2 clear).
    const auto points = [](int n) {
        std::vector<std::uint8_t> tail;
        for (int left = n; left > 0; left -= 256) {
            tail.push_back(0x38);
            tail.push_back(std::uint8_t(std::min(left, 256) - 1));
        }
        return glyf(1, {n - 1}, 0, tail);
    };
    EXPECT_TRUE(parseGlyf(points(5461)));
    EXPECT_EQ(parseGlyf(points(5462)).error(), GlyphError::PayloadTooLarge);

    struct Case {
        std::vector<std::uint8_t> data;
        std::optional<GlyphError> error;
    } cases[] = {
        {glyf(0, {}), std::nullopt},
        {std::vector<std::uint8_t>(10, 0), std::nullopt},  // nothing after the header
        {glyf(2, {3, 3}), GlyphError::MalformedPayload},
        {glyf(1, {1}, 0, {0x39, 5}), GlyphError::MalformedPayload},  // repeats past the points
        {[] {
             auto v = triangle();
             v.push_back(0xFF);
             return v;
         }(),
         std::nullopt},  // extra bytes after the coordinates
        {std::vector<std::uint8_t>(6, 0), GlyphError::MalformedPayload},
    };
    for (const auto& c : cases) {
        const auto out = parseGlyf(c.data);
        if (c.error) EXPECT_EQ(out.error(), *c.error);
        else EXPECT_TRUE(out);
    }
}

TEST(GlyphProtocol, OutlineSizeLimits) {
    GlyphRegistry r;
    std::vector<std::uint8_t> big = glyf(0, {});
    big.resize(65'536);
    EXPECT_EQ(glyphRun(r, "r;cp=e000;" + b64(big)), glyphReply("r;cp=e000;status=0"));
    big.push_back(0);
    EXPECT_EQ(glyphRun(r, "r;cp=e000;" + b64(big)), glyphReply("r;cp=e000;status=1;reason=payload_too_large"));
    std::string unpadded = b64(triangle());
    while (unpadded.back() == '=') unpadded.pop_back();
    ASSERT_NE(unpadded.size() % 4, 0U);
    EXPECT_EQ(glyphRun(r, "r;cp=e000;" + unpadded), glyphReply("r;cp=e000;status=1;reason=malformed_payload"));
}

}  // namespace
}  // namespace quorrel::kitty
