// Replies keep the order of their queries however the output is cut into
// reads: a graphics command, its image decoded off the road or waiting for
// another's, answers before a query that follows it, whichever byte ended it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KittyImageBytes.h"
#include "TermioTestSupport.h"

namespace quorrel::testing {
namespace {

struct OrderSession : RoadSession {
    OrderSession() : RoadSession(80, 24) {
        // Cells of 10x20 pixels, so that an image covers cells and moves the cursor.
        parts.terminal.width_px = 800;
        parts.terminal.height_px = 480;
    }

    std::string cursor() {
        std::lock_guard lock(parts.state.mutex);
        const auto& c = parts.terminal.screen().cursor;
        return std::to_string(c.x) + "," + std::to_string(c.y);
    }
};

// The APC string of `image` with its ST swapped for `end`.
std::string endedBy(std::string image, std::string_view end) {
    image.resize(image.size() - 2);
    return image + std::string(end);
}

enum class Cutting { whole, byteReads, inspector, random };

// The reads the output comes in: whole, a byte each, or of random lengths.
std::vector<std::string> reads(const std::string& out, Cutting cutting, unsigned seed) {
    std::vector<std::string> v;
    if (cutting == Cutting::whole || cutting == Cutting::inspector) return {out};
    if (cutting == Cutting::byteReads) {
        for (char c : out) v.emplace_back(1, c);
        return v;
    }
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> len(1, 40);
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t n = std::min(len(rng), out.size() - at);
        v.push_back(out.substr(at, n));
        at += n;
    }
    return v;
}

TEST(TermioReplyOrder, RepliesFollowTheirQueriesWhateverTheReads) {
    const std::string da = "\x1b[?62;22;52c";
    const std::string raw = "\x1b_Ga=q,i=31,s=1,v=1,f=24;AAAA\x1b\\";
    // Decoded off the road, and stored ahead with the size told.
    const std::string png = pngImage("a=T,i=1", 10, 40);
    const std::string zlib = zlibImage("a=T,i=2", 20, 40);
    struct Case {
        const char* name;
        std::string out;
        std::vector<std::string> replies;
        const char* cursor;
    } cases[] = {
        {"a query ended by DECID", endedBy(raw, "\x9a") + "\x1b[5n", {"\x1b_Gi=31;OK\x1b\\", da, "\x1b[0n"}, "0,0"},
        {"a query ended by ST, then DA", raw + "\x1b[c\x1b[6n", {"\x1b_Gi=31;OK\x1b\\", da, "\x1b[1;1R"}, "0,0"},
        {"a decoded image ended by DECID",
         "ab" + endedBy(png, "\x9a") + "\x1b[6n",
         {"\x1b_Gi=1;OK\x1b\\", da, "\x1b[2;4R"},
         "3,1"},
        {"a decoded image ended by 8-bit ST", endedBy(png, "\x9c") + "\x1bZ", {"\x1b_Gi=1;OK\x1b\\", da}, "1,1"},
        {"a decoded image ended by CAN", endedBy(png, "\x18") + "\x1b[c", {"\x1b_Gi=1;OK\x1b\\", da}, "1,1"},
        {"a decoded image ended by SUB", endedBy(png, "\x1a") + "\x1b[c", {"\x1b_Gi=1;OK\x1b\\", da}, "1,1"},
        {"a decoded image ended by 8-bit CSI", endedBy(png, "\x9b") + "c", {"\x1b_Gi=1;OK\x1b\\", da}, "1,1"},
        // The image is placed, and the cursor moved to its last row, before the next line is begun.
        {"a decoded image ended by NEL",
         "ab" + endedBy(png, "\x85") + "\x1b[6n",
         {"\x1b_Gi=1;OK\x1b\\", "\x1b[3;1R"},
         "0,2"},
        {"an image stored ahead ended by DECID",
         endedBy(zlib, "\x9a") + "\x1b[c",
         {"\x1b_Gi=2;OK\x1b\\", da, da},
         "2,1"},
        // The query waits for the image ahead of it, then DECID for the query.
        {"a query behind an image stored ahead",
         zlib + endedBy(raw, "\x9a") + "\x1b[6n",
         {"\x1b_Gi=2;OK\x1b\\", "\x1b_Gi=31;OK\x1b\\", da, "\x1b[2;3R"},
         "2,1"},
        {"queries between two images",
         "\x1b[5n" + endedBy(zlib, "\x9a") + "\x1b[6n" + endedBy(png, "\x9a") + "\x1bZ",
         {"\x1b[0n", "\x1b_Gi=2;OK\x1b\\", da, "\x1b[2;3R", "\x1b_Gi=1;OK\x1b\\", da, da},
         "3,2"},
    };
    for (const auto& c : cases) {
        for (const Cutting cutting : {Cutting::whole, Cutting::byteReads, Cutting::inspector, Cutting::random}) {
            for (unsigned seed = 1; seed <= (cutting == Cutting::random ? 6u : 1u); ++seed) {
                SCOPED_TRACE(std::string(c.name) + ", cutting " + std::to_string(int(cutting)) + ", seed " +
                             std::to_string(seed));
                OrderSession s;
                Inspector inspector;
                if (cutting == Cutting::inspector) s.parts.state.inspector = &inspector;
                for (const auto& read : reads(c.out, cutting, seed)) s.termio->processOutput(bytes(read));
                s.termio->endImageJob();
                EXPECT_EQ(s.replies(), c.replies);
                EXPECT_EQ(s.cursor(), c.cursor);
            }
        }
    }
}

}  // namespace
}  // namespace quorrel::testing
