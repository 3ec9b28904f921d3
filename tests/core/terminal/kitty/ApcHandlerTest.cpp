// Telling APC protocols apart, their limits, and a bounded fuzz run.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "terminal/kitty/ApcHandler.h"

namespace quorrel::kitty {
namespace {

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<ApcCommand> run(ApcHandler& h, std::string_view s, bool byByte = false) {
    h.start();
    if (byByte) {
        for (const auto b : bytes(s)) h.feed(b);
    } else {
        h.feedSlice(bytes(s));
    }
    return h.end();
}

TEST(ApcHandler, IdentifiesProtocols) {
    ApcHandler h;
    EXPECT_FALSE(run(h, ""));
    EXPECT_FALSE(run(h, "xG"));      // G only later
    EXPECT_FALSE(run(h, "25a1"));    // no ";"
    EXPECT_FALSE(run(h, "25a1x;"));  //
    EXPECT_FALSE(run(h, "25a;x"));   // shorter identifier

    auto cmd = run(h, "Ga=q,i=5;AAAA");
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(std::holds_alternative<KittyGraphicsCommand>(*cmd));
    EXPECT_EQ(std::get<KittyGraphicsCommand>(*cmd).action, KittyGraphicsAction::query);

    cmd = run(h, "25a1;q;cp=e000", true);
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(std::holds_alternative<GlyphCommand>(*cmd));
    EXPECT_EQ(std::get<GlyphCommand>(*cmd).kind, GlyphCommandKind::query);

    EXPECT_FALSE(run(h, "Ga=t,"));  // an invalid kitty command yields nothing
}

TEST(ApcHandler, Limits) {
    for (const bool byByte : {false, true}) {
        ApcHandler h({.max_kitty_bytes = 8, .max_glyph_bytes = 4});
        EXPECT_TRUE(run(h, "25a1;q;cp", byByte));
        EXPECT_FALSE(run(h, "25a1;q;cpx", byByte));
        EXPECT_TRUE(run(h, "Gi=1;AAAAAAAA", byByte));
        EXPECT_FALSE(run(h, "Gi=1;AAAAAAAAAAAA", byByte));
        // The handler is usable again after a refused string.
        EXPECT_TRUE(run(h, "Gi=1;AAAA", byByte));
    }
}

TEST(ApcHandler, OtherStringsCapturedOnlyWithALimit) {
    ApcHandler off;
    EXPECT_FALSE(run(off, "hello"));
    ApcHandler on({.max_other_bytes = 4});
    auto cmd = run(on, "abc");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(std::get<OtherApc>(*cmd).bytes.size(), 3U);
    EXPECT_FALSE(std::get<OtherApc>(*cmd).truncated);
    cmd = run(on, "hello world");
    ASSERT_TRUE(cmd);
    EXPECT_EQ(std::string(std::get<OtherApc>(*cmd).bytes.begin(), std::get<OtherApc>(*cmd).bytes.end()), "hell");
    EXPECT_TRUE(std::get<OtherApc>(*cmd).truncated);
}

// Random control data must never crash the reader or the handler.
TEST(ApcHandler, FuzzedStringsAreHandled) {
    std::mt19937 rng(1234);
    const std::string alphabet = "Gaitqdfspvxyz0123456789,;=-_AZ/+ \x1b\xff";
    ApcHandler h({.max_other_bytes = 16, .max_kitty_bytes = 64, .max_glyph_bytes = 16});
    for (int i = 0; i < 20000; ++i) {
        std::string s = (i % 3 == 0) ? "G" : (i % 3 == 1 ? "25a1;" : "");
        const std::size_t len = rng() % 48;
        for (std::size_t k = 0; k < len; ++k) s.push_back(alphabet[rng() % alphabet.size()]);
        (void)run(h, s, (i & 1) != 0);
    }
}

}  // namespace
}  // namespace quorrel::kitty
