#include <gtest/gtest.h>

#include "TermioTestSupport.h"

namespace quorrel::testing {
namespace {

// Takes up to `limit` bytes the way the pty writer does, one `next()` at a time.
std::string take(WriteBacklog& b, std::size_t limit = SIZE_MAX) {
    std::string out;
    for (auto next = b.next(); !next.empty() && out.size() < limit; next = b.next()) {
        const std::size_t n = std::min(next.size(), limit - out.size());
        out.append(reinterpret_cast<const char*>(next.data()), n);
        b.written(n);
    }
    return out;
}

TEST(WriteBacklog, InputGoesFirstButNeverInsideAReply) {
    struct Step {
        WriteLane lane;
        std::string bytes;
        std::size_t thenWritten = 0;  // bytes the child takes after this step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string written;
    };
    const std::string a(30, 'a'), b(50, 'b'), r(100, 'r');
    const Case cases[] = {
        {"input passes replies not begun", {{WriteLane::reply, "R1"}, {WriteLane::input, "k"}}, "kR1"},
        {"a reply over two requests is finished first", {{WriteLane::reply, r, 10}, {WriteLane::input, "k"}}, r + "k"},
        {"a reply sharing a written request is finished first",
         {{WriteLane::reply, a}, {WriteLane::reply, b, 64}, {WriteLane::input, "k"}},
         a + b + "k"},
        {"input begun goes on before replies", {{WriteLane::input, r, 5}, {WriteLane::reply, "R"}}, r + "R"},
        {"replies keep their order",
         {{WriteLane::reply, "R1"}, {WriteLane::reply, "R2", 1}, {WriteLane::reply, "R3"}},
         "R1R2R3"},
    };
    for (const Case& c : cases) {
        WriteBacklog backlog;
        std::string got;
        for (const Step& s : c.steps) {
            ASSERT_EQ(backlog.queue(bytes(s.bytes), false, s.lane), WriteBacklog::Queued::kept) << c.name;
            got += take(backlog, s.thenWritten);
        }
        got += take(backlog);
        EXPECT_EQ(got, c.written) << c.name;
        EXPECT_TRUE(backlog.empty()) << c.name;
    }
}

TEST(WriteBacklog, RepliesPastTheBoundAreDroppedWholeOncePerEpisodeAndInputNever) {
    using Queued = WriteBacklog::Queued;
    WriteBacklog backlog;
    const std::string reply = "\x1b[0n";
    auto fill = [&] {
        for (std::size_t held = 0; held < WriteBacklog::replyLimit; held += reply.size())
            ASSERT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::kept);
    };
    fill();
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::firstDropped);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::dropped);
    const std::string paste(100'000, 'p');
    EXPECT_EQ(backlog.queue(bytes(paste), false, WriteLane::input), Queued::kept);
    EXPECT_EQ(backlog.pending(), WriteBacklog::replyLimit + paste.size());

    // The child reads a little: room for a reply again, still the same episode.
    EXPECT_EQ(take(backlog, paste.size() + reply.size()), paste + reply);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::kept);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::dropped);

    // Every reply held is written: the next flood is a new episode.
    const std::string rest = take(backlog);
    EXPECT_EQ(rest.size(), WriteBacklog::replyLimit);
    EXPECT_EQ(rest.find_first_not_of(reply), std::string::npos) << "whole replies only";
    fill();
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::firstDropped);

    backlog.clear();
    EXPECT_TRUE(backlog.empty());
    EXPECT_TRUE(backlog.next().empty());
    fill();
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply), Queued::firstDropped) << "cleared, a new episode";
}

}  // namespace
}  // namespace quorrel::testing
