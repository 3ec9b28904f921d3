#include <gtest/gtest.h>

#include <array>
#include <random>
#include <utility>

#include "TermioTestSupport.h"

namespace quorrel::testing {
namespace {

// The bytes of the next write, and how many slices hold them.
std::pair<std::string, std::size_t> nextWrite(const WriteBacklog& b) {
    std::array<iovec, WriteBacklog::writeSlices> slices;
    const std::size_t n = b.nextWrite(slices);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(static_cast<const char*>(slices[i].iov_base), slices[i].iov_len);
    return {out, n};
}

// Takes up to `limit` bytes the way the pty writer does, a write at a time.
std::string take(WriteBacklog& b, std::size_t limit = SIZE_MAX, std::uint64_t nowNs = 0) {
    std::string out;
    while (out.size() < limit) {
        const std::string next = nextWrite(b).first;
        if (next.empty()) break;
        const std::size_t n = std::min(next.size(), limit - out.size());
        out += next.substr(0, n);
        b.written(n, nowNs);
    }
    return out;
}

// `n` bytes in which every 4-byte group differs, so that a byte lost or
// written twice shows.
std::string numbered(char tag, std::size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += tag + std::to_string(1000 + i % 9000).substr(1);
    s.resize(n);
    return s;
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
    // tmux viewer commands, and replies whose sums never meet a request's end.
    const std::string c1(95, '1'), c2(95, '2'), c3(95, '3'), r65(65, 'x'), r66(66, 'y');
    const Case cases[] = {
        {"only the rest of the begun reply goes before a key, not the replies packed behind it",
         {{WriteLane::reply, c1}, {WriteLane::reply, c2}, {WriteLane::reply, c3, 10}, {WriteLane::input, "k"}},
         c1 + "k" + c2 + c3},
        {"a reply packed after a finished one is not under way",
         {{WriteLane::reply, r65}, {WriteLane::reply, r66, 65}, {WriteLane::input, "k"}},
         r65 + "k" + r66},
        {"a key between each reply the child takes",
         {{WriteLane::reply, r65},
          {WriteLane::reply, r66},
          {WriteLane::reply, r65, 1},
          {WriteLane::input, "k", 65},
          {WriteLane::input, "j"}},
         r65 + "k" + "j" + r66 + r65},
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
            ASSERT_EQ(backlog.queue(bytes(s.bytes), false, s.lane, 0), WriteBacklog::Queued::kept) << c.name;
            got += take(backlog, s.thenWritten);
        }
        got += take(backlog);
        EXPECT_EQ(got, c.written) << c.name;
        EXPECT_TRUE(backlog.empty()) << c.name;
    }
}

// One write takes every byte that may go, across requests and lanes, in the
// order they go, up to the slice bound.
TEST(WriteBacklog, OneWriteTakesEveryByteThatMayGoInOrder) {
    struct Step {
        WriteLane lane;
        std::string bytes;
        std::size_t thenWritten = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string write;
        std::size_t slices;
    };
    const std::string c1 = numbered('a', 95), c2 = numbered('b', 95),
                      full = numbered('i', WriteBacklog::writeSlices * 64);
    const Case cases[] = {
        {"a key, then an answer held in two requests",
         {{WriteLane::input, std::string(40, 'k')}, {WriteLane::reply, numbered('r', 100)}},
         std::string(40, 'k') + numbered('r', 100),
         3},
        {"the rest of a begun reply, the key, then the replies packed behind it",
         {{WriteLane::reply, c1}, {WriteLane::reply, c2, 10}, {WriteLane::input, "k"}},
         c1.substr(10) + "k" + c2,
         5},
        {"input begun goes on, then the replies",
         {{WriteLane::input, c1, 70}, {WriteLane::reply, c2}},
         c1.substr(70) + c2,
         3},
        {"at most the slice bound",
         {{WriteLane::input, full + "!"}, {WriteLane::reply, c1}},
         full,
         WriteBacklog::writeSlices},
    };
    for (const Case& c : cases) {
        WriteBacklog b;
        for (const Step& s : c.steps) {
            ASSERT_EQ(b.queue(bytes(s.bytes), false, s.lane, 0), WriteBacklog::Queued::kept) << c.name;
            ASSERT_EQ(take(b, s.thenWritten).size(), s.thenWritten) << c.name;
        }
        const auto [write, slices] = nextWrite(b);
        EXPECT_TRUE(write == c.write) << c.name << ": " << write.size() << " bytes";
        EXPECT_EQ(slices, c.slices) << c.name;
    }
}

// The kernel may take any part of a write: whatever it took, the next write
// begins right after it, and the child gets every byte once, in order.
TEST(WriteBacklog, AWriteCutAnywhereGoesOnWhereTheKernelStopped) {
    const std::string c1 = numbered('a', 95), c2 = numbered('b', 95), key = numbered('k', 100), c3 = numbered('c', 30);
    const std::string order = c1.substr(10) + key + c2 + c3;
    for (std::size_t cut = 1; cut <= order.size(); ++cut) {
        WriteBacklog b;
        b.queue(bytes(c1), false, WriteLane::reply, 0);
        b.queue(bytes(c2), false, WriteLane::reply, 0);
        ASSERT_EQ(take(b, 10), c1.substr(0, 10));
        b.queue(bytes(key), false, WriteLane::input, 0);
        b.queue(bytes(c3), false, WriteLane::reply, 0);
        ASSERT_TRUE(nextWrite(b).first == order);
        b.written(cut, 0);
        EXPECT_TRUE(nextWrite(b).first == order.substr(cut)) << "cut at " << cut;
        EXPECT_EQ(b.pending(), order.size() - cut) << "cut at " << cut;
    }
}

// Every command whose first byte is in the next write counts as handed over
// before that write, and none past it.
TEST(WriteBacklog, EveryCommandInAWriteIsReachedBeforeIt) {
    WriteBacklog b;
    ASSERT_EQ(b.queue(bytes("k"), false, WriteLane::input, 0), WriteBacklog::Queued::kept);
    for (std::uint64_t mark = 1; mark <= 40; ++mark)
        ASSERT_EQ(b.queue(bytes(numbered('c', 95)), false, WriteLane::reply, 0, mark), WriteBacklog::Queued::kept);
    EXPECT_EQ(b.marksReached(), 40u);

    WriteBacklog bound;
    const std::string input((WriteBacklog::writeSlices - 1) * 64, 'i');
    bound.queue(bytes(input), false, WriteLane::input, 0);
    bound.queue(bytes(numbered('c', 95)), false, WriteLane::reply, 0, 1);
    bound.queue(bytes(numbered('d', 95)), false, WriteLane::reply, 0, 2);
    EXPECT_EQ(bound.marksReached(), 1u) << "the second command starts past the slice bound";
    bound.written(nextWrite(bound).first.size(), 0);
    EXPECT_EQ(bound.marksReached(), 2u);
}

// A failed write gives up its own bytes, and the rest of a reply it ended
// inside, and nothing more; its commands count as given up.
TEST(WriteBacklog, AFailedWriteGivesUpItsBytesAndTheRestOfAReplyItCut) {
    WriteBacklog b;
    b.queue(bytes(numbered('a', 95)), false, WriteLane::reply, 0, 1);
    b.queue(bytes("R2"), false, WriteLane::reply, 0, 2);
    ASSERT_EQ(take(b, 10).size(), 10u);
    b.queue(bytes("k"), false, WriteLane::input, 0);
    b.failed();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(b.marksReached(), 2u);
    b.queue(bytes("j"), false, WriteLane::input, 0);
    b.queue(bytes("R3"), false, WriteLane::reply, 0);
    EXPECT_EQ(take(b), "jR3") << "nothing left under way";

    // The slice bound cuts the first reply: its rest goes with the write, the next reply stays whole.
    WriteBacklog cut;
    cut.queue(bytes(std::string((WriteBacklog::writeSlices - 1) * 64, 'i')), false, WriteLane::input, 0);
    cut.queue(bytes(numbered('r', 100)), false, WriteLane::reply, 0, 1);
    cut.queue(bytes("S"), false, WriteLane::reply, 0, 2);
    cut.failed();
    EXPECT_EQ(nextWrite(cut).first, "S");
    EXPECT_EQ(cut.pending(), 1u);
}

// The line discipline's flush (the interrupt key with signals on) drops the
// child's unread input, and the terminal drops all it holds: the rest of a
// reply the flush has cut too, or the key would wait behind it.
TEST(WriteBacklog, ClearDropsEveryByteHeldTheRestOfABegunReplyToo) {
    WriteBacklog b;
    b.queue(bytes(numbered('a', 200)), false, WriteLane::reply, 0, 1);
    b.queue(bytes("R2"), false, WriteLane::reply, 0, 2);
    ASSERT_EQ(take(b, 64).size(), 64u);
    b.queue(bytes("k"), false, WriteLane::input, 0);
    b.clear();
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(nextWrite(b).second, 0u);
    EXPECT_EQ(b.marksReached(), 2u);
    b.queue(bytes("R3"), false, WriteLane::reply, 0);
    b.queue(bytes("j"), false, WriteLane::input, 0);
    EXPECT_EQ(take(b), "jR3") << "a new reply is not the rest of the dropped one";
}

// The commands of a tmux session that ended are dropped from wherever they
// wait, unless one has begun to go; other replies, input and a later
// session's commands keep their order, and marks are still counted right.
TEST(WriteBacklog, DroppingEndedCommandsKeepsEverythingElseInOrder) {
    const std::string c1 = numbered('1', 100), c2 = numbered('2', 95), c3 = numbered('3', 95), c4 = numbered('4', 40);
    const struct {
        const char* name;
        std::size_t takenFirst;  // bytes written before the drop
        std::uint64_t through;
        std::string after;  // every byte written after it
    } cases[] = {
        {"none begun, the first two ended", 0, 2, "kDA" + c3 + c4},
        {"the first begun: its rest goes", 10, 2, c1.substr(10) + "kDA" + c3 + c4},
        {"all ended", 0, 4, "kDA"},
        {"none ended", 0, 0, "k" + c1 + c2 + "DA" + c3 + c4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBacklog b;
        b.queue(bytes(c1), false, WriteLane::reply, 0, 1);
        b.queue(bytes(c2), false, WriteLane::reply, 0, 2);
        b.queue(bytes("DA"), false, WriteLane::reply, 0);
        b.queue(bytes(c3), false, WriteLane::reply, 0, 3);
        b.queue(bytes(c4), false, WriteLane::reply, 0, 4);
        ASSERT_EQ(take(b, c.takenFirst).size(), c.takenFirst);
        b.queue(bytes("k"), false, WriteLane::input, 0);
        b.dropMarked(c.through);
        EXPECT_EQ(b.marksReached(), 4u) << "given up, or in the next write";
        EXPECT_EQ(take(b), c.after);
        EXPECT_EQ(b.pending(), 0u);
        b.queue(bytes(c2), false, WriteLane::reply, 0, 5);
        EXPECT_EQ(b.marksReached(), 5u);
        EXPECT_EQ(take(b), c2);
    }
}

// Replies asked for by a program that gave the terminal back are dropped
// whole from wherever they wait, in runs of any length and across requests,
// and so is the rest of one of them under way; replies of the group holding
// the terminal, of no known group, and input keep their order. Seeded rounds against a list
// of the replies, each round dropping twice with replies queued between.
TEST(WriteBacklog, RepliesOfAGroupThatGaveTheTerminalBackAreDroppedWhole) {
    struct Reply {
        std::string bytes;
        pid_t group;
        std::uint64_t mark;
    };
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto below = [&](unsigned n) { return unsigned(rng() % n); };
        WriteBacklog b;
        std::vector<Reply> held;  // whole replies not begun, in order
        std::string written, want, rest;
        pid_t restGroup = 0;  // the group the reply under way answers
        std::uint64_t marks = 0, givenUp = 0;
        const auto queue = [&](int count) {
            for (int i = 0; i < count; ++i) {
                // Runs of a group, so that long runs and short ones both cross requests.
                const pid_t group = held.empty() || below(4) == 0 ? pid_t(below(3)) * 100 : held.back().group;
                const std::uint64_t mark = below(5) == 0 ? ++marks : 0;
                Reply r{numbered(char('a' + below(26)), 1 + below(below(8) == 0 ? 300 : 12)), group, mark};
                ASSERT_EQ(b.queue(bytes(r.bytes), false, WriteLane::reply, 0, r.mark, r.group),
                          WriteBacklog::Queued::kept);
                held.push_back(std::move(r));
            }
        };
        // Takes `n` bytes, up to the end of what waits: whole replies leave
        // the list, a begun one's rest is kept apart.
        const auto takeSome = [&](std::size_t n) {
            std::string order = rest;
            for (const Reply& r : held) order += r.bytes;
            const std::string got = take(b, n);
            ASSERT_EQ(got, order.substr(0, got.size()));
            written += got;
            std::size_t left = got.size();
            const std::size_t fromRest = std::min(left, rest.size());
            rest.erase(0, fromRest);
            left -= fromRest;
            while (left > 0 && left >= held.front().bytes.size()) {
                left -= held.front().bytes.size();
                held.erase(held.begin());
            }
            if (left > 0) {
                rest = held.front().bytes.substr(left);
                restGroup = held.front().group;
                held.erase(held.begin());
            }
        };
        const auto dropAllBut = [&](pid_t foreground) {
            b.dropOtherGroups(foreground);
            if (restGroup != 0 && restGroup != foreground) rest.clear();  // its program is gone
            std::erase_if(held, [&](const Reply& r) {
                const bool drop = r.group != 0 && r.group != foreground;
                if (drop && r.mark) givenUp = std::max(givenUp, r.mark);
                return drop;
            });
            std::string order = rest;
            for (const Reply& r : held) order += r.bytes;
            EXPECT_EQ(b.pendingReplies(), order.size());
            EXPECT_GE(b.marksReached(), givenUp) << "a dropped command counts as given up";
            // The group of every reply still held is known, the one under way too.
            const auto holds = [&](auto&& counts) {
                return (!rest.empty() && counts(restGroup)) ||
                       std::any_of(held.begin(), held.end(), [&](const Reply& r) { return counts(r.group); });
            };
            EXPECT_EQ(b.holdsGroups(), holds([](pid_t g) { return g != 0; }));
            const pid_t other = foreground == 100 ? 200 : 100;
            EXPECT_EQ(b.holdsOtherGroups(other), holds([&](pid_t g) { return g != 0 && g != other; }));
        };
        queue(1 + int(below(40)));
        takeSome(below(200));
        dropAllBut(pid_t(below(3)) * 100);
        queue(int(below(20)));
        takeSome(below(100));  // a reply under way in what a drop rewrote
        ASSERT_EQ(b.queue(bytes("k"), false, WriteLane::input, 0), WriteBacklog::Queued::kept);
        dropAllBut(pid_t(below(3)) * 100);
        std::string after = rest + "k";
        for (const Reply& r : held) after += r.bytes;
        EXPECT_EQ(take(b), after);
        EXPECT_TRUE(b.empty());
        EXPECT_FALSE(b.holdsGroups());
    }
}

// Commands dropped behind the rest of a begun reply count as given up, the begun one does not.
TEST(WriteBacklog, ClearingRepliesGivesUpTheMarksItDrops) {
    WriteBacklog b;
    const std::string c1(100, '1'), c2(30, '2'), c3(30, '3');
    ASSERT_EQ(b.queue(bytes(c1), false, WriteLane::reply, 0, 1), WriteBacklog::Queued::kept);
    ASSERT_EQ(b.queue(bytes(c2), false, WriteLane::reply, 0, 2), WriteBacklog::Queued::kept);
    ASSERT_EQ(b.queue(bytes(c3), false, WriteLane::reply, 0, 3), WriteBacklog::Queued::kept);
    EXPECT_EQ(take(b, 10), c1.substr(0, 10));
    b.clearReplies();
    EXPECT_EQ(b.marksReached(), 3u);
    EXPECT_EQ(take(b), c1.substr(10));
    ASSERT_EQ(b.queue(bytes(c2), false, WriteLane::reply, 0, 4), WriteBacklog::Queued::kept);
    EXPECT_EQ(b.marksReached(), 4u) << "a later command's place is still counted right";
    EXPECT_EQ(take(b), c2);
}

TEST(WriteBacklog, RepliesAreDroppedWholeOnlyWhileTheChildTakesNothingAndLoggedOncePerEpisode) {
    using Queued = WriteBacklog::Queued;
    constexpr std::uint64_t stall = WriteBacklog::stallNs;
    WriteBacklog backlog;
    const std::string reply = "\x1b[0n";
    auto fill = [&](std::uint64_t now) {
        for (std::size_t held = backlog.pendingReplies(); held < WriteBacklog::replyLimit; held += reply.size())
            ASSERT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, now), Queued::kept);
    };
    fill(0);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, stall - 1), Queued::kept) << "not stalled yet";
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, stall), Queued::firstDropped);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, stall + 1), Queued::dropped);
    const std::string paste(100'000, 'p');
    EXPECT_EQ(backlog.queue(bytes(paste), false, WriteLane::input, stall), Queued::kept) << "input is never dropped";
    EXPECT_EQ(backlog.pending(), WriteBacklog::replyLimit + reply.size() + paste.size());

    // The child takes a little: its replies are kept again, in the same episode.
    EXPECT_EQ(take(backlog, paste.size() + reply.size(), 5 * stall), paste + reply);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, 5 * stall), Queued::kept);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, 6 * stall), Queued::dropped);

    // Every reply held is written: the next stall is a new episode.
    const std::string rest = take(backlog, SIZE_MAX, 7 * stall);
    EXPECT_EQ(rest.size(), WriteBacklog::replyLimit + reply.size());
    EXPECT_EQ(rest.find_first_not_of(reply), std::string::npos) << "whole replies only";
    fill(8 * stall);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, 9 * stall), Queued::firstDropped);

    backlog.clear();
    EXPECT_TRUE(backlog.empty());
    EXPECT_EQ(nextWrite(backlog).second, 0u);
    fill(10 * stall);
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, 11 * stall), Queued::firstDropped)
        << "cleared, a new episode";
}

// Replies held back (the child reads lines): the rest of a reply the child
// has begun still goes, keys pass the rest, and the held replies follow in
// their order once let go.
TEST(WriteBacklog, HeldRepliesLetKeysAndTheRestOfABegunReplyGoThenFollowInOrder) {
    WriteBacklog backlog;
    const std::string begun = numbered('a', 100);
    ASSERT_EQ(backlog.queue(bytes(begun), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    ASSERT_EQ(take(backlog, 10), begun.substr(0, 10));
    for (const char* r : {"\x1b[1;1R", "\x1b[?62c"})
        ASSERT_EQ(backlog.queue(bytes(r), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    backlog.holdReplies(true);
    ASSERT_EQ(backlog.queue(bytes("k"), false, WriteLane::input, 0), WriteBacklog::Queued::kept);
    EXPECT_EQ(take(backlog), begun.substr(10) + "k");
    EXPECT_FALSE(backlog.writable());
    EXPECT_EQ(nextWrite(backlog).second, 0u);
    ASSERT_EQ(backlog.queue(bytes("j"), false, WriteLane::input, 0), WriteBacklog::Queued::kept);
    EXPECT_TRUE(backlog.writable());
    EXPECT_EQ(take(backlog), "j");
    EXPECT_EQ(backlog.pending(), 12u);
    backlog.holdReplies(false);
    EXPECT_TRUE(backlog.writable());
    EXPECT_EQ(take(backlog), "\x1b[1;1R\x1b[?62c");
    EXPECT_TRUE(backlog.empty());
}

// Replies held while the pty gathered lines, then the holder asks raw: each
// reply is kept or dropped by its stamp (the group it was asked in, and
// whether the pty read raw), never by how many came or which read took them.
// Each arrival is seen as the io thread sees it: the groups that left first,
// then, for a reply asked raw, what was asked before; the hold is let go at
// the end.
TEST(WriteBacklog, ARawQueryOfTheHolderDropsOnlyWhatWasNotItsOwn) {
    constexpr pid_t shell = 100, job = 200;
    struct Asked {
        const char* bytes;
        pid_t group;
        bool canonical;
    };
    struct Case {
        const char* name;
        std::vector<Asked> replies;
        const char* got;
        std::size_t begun = 0;  // bytes of the first reply the child took before the hold
        bool held = true;       // the pty gathered lines as the first reply came
    };
    const Case cases[] = {
        {"one query after a job's", {{"J", job, true}, {"R", shell, false}}, "R"},
        {"two queries after a job's", {{"J", job, true}, {"R", shell, false}, {"C", shell, false}}, "RC"},
        {"three queries after a job's",
         {{"J", job, true}, {"R", shell, false}, {"C", shell, false}, {"U", shell, false}},
         "RCU"},
        {"the job's query read once the shell had the terminal back",
         {{"J", shell, true}, {"R", shell, false}, {"C", shell, false}},
         "RC"},
        {"the job's query read raw in its own group",
         {{"J", job, false}, {"R", shell, false}, {"C", shell, false}},
         "RC"},
        {"the job's query read with the shell's, in one read",
         {{"J", shell, false}, {"R", shell, false}, {"C", shell, false}},
         "JRC"},
        {"three queries, no job", {{"R", shell, false}, {"C", shell, false}, {"U", shell, false}}, "RCU"},
        {"asked raw in a group not known", {{"J", shell, true}, {"R", 0, false}, {"C", 0, false}}, "RC"},
        {"a program reading lines, its answer alone", {{"A", shell, true}}, "A"},
        {"a raw query of a group that left", {{"A", shell, true}, {"X", job, false}}, "A"},
        {"the job's answer not written yet as the shell asks",
         {{"J", shell, true}, {"R", shell, false}, {"C", shell, false}},
         "RC",
         0,
         false},
        {"the rest of a begun answer stays",
         {{"JJJJ", shell, true}, {"R", shell, false}, {"C", shell, false}},
         "JJJJRC",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBacklog b;
        std::string got;
        for (const Asked& a : c.replies) {
            b.dropOtherGroups(shell);
            if (!a.canonical) b.dropAskedBeforeRaw(a.group, shell);
            ASSERT_EQ(b.queue(bytes(a.bytes), false, WriteLane::reply, 0, 0, a.group, a.canonical),
                      WriteBacklog::Queued::kept);
            if (&a == &c.replies.front()) {
                got = take(b, c.begun);
                b.holdReplies(c.held);
            }
        }
        b.dropOtherGroups(shell);
        b.holdReplies(false);
        EXPECT_EQ(got + take(b), c.got);
    }

    // While held, the rest of another group's answer under way goes with the
    // rest of that group's: the shell would read it as typed; its own stays.
    for (const pid_t group : {job, shell}) {
        SCOPED_TRACE(group);
        WriteBacklog b;
        ASSERT_EQ(b.queue(bytes("JJJJ"), false, WriteLane::reply, 0, 0, group, false), WriteBacklog::Queued::kept);
        std::string got = take(b, 2);
        b.holdReplies(true);
        EXPECT_TRUE(b.dropAskedBeforeRaw(shell, shell));
        ASSERT_EQ(b.queue(bytes("R"), false, WriteLane::reply, 0, 0, shell, false), WriteBacklog::Queued::kept);
        b.holdReplies(false);
        EXPECT_EQ(got + take(b), group == job ? "JJR" : "JJJJR");
    }
}

// Replies held back are not being taken: past the bound more are dropped at
// once, whole, however the keys go; a flood held forever costs no more.
TEST(WriteBacklog, HeldRepliesPastTheBoundAreDroppedWithoutWaitingForAStall) {
    using Queued = WriteBacklog::Queued;
    WriteBacklog backlog;
    backlog.holdReplies(true);
    const std::string reply = "\x1b[24;80R";
    std::size_t kept = 0, dropped = 0;
    for (int i = 0; i < 50'000; ++i) {
        const Queued q = backlog.queue(bytes(reply), false, WriteLane::reply, 0).value();
        (q == Queued::kept ? kept : dropped) += 1;
        if (i % 1000 == 0) {
            ASSERT_EQ(backlog.queue(bytes("k"), false, WriteLane::input, 0), Queued::kept);
            ASSERT_EQ(take(backlog), "k") << "keys go past the held replies";
        }
    }
    EXPECT_EQ(kept * reply.size(), backlog.pendingReplies());
    EXPECT_LT(backlog.pendingReplies(), WriteBacklog::replyLimit + reply.size());
    EXPECT_GT(dropped, 0u);
    backlog.holdReplies(false);
    const std::string got = take(backlog);
    EXPECT_EQ(got.size(), kept * reply.size());
    EXPECT_EQ(got.find_first_not_of(reply), std::string::npos) << "whole replies only";
    EXPECT_EQ(backlog.queue(bytes(reply), false, WriteLane::reply, 0), Queued::kept) << "taken: kept again";
}

// A clipboard answer far past the bound, then a cursor position report: a
// child that keeps reading gets both, in order.
TEST(WriteBacklog, AReplyLargerThanTheBoundDropsNothingWhileTheChildReads) {
    WriteBacklog backlog;
    const std::string clipboard = "\x1b]52;c;" + std::string(266'681, 'Q') + "\x07";
    ASSERT_EQ(clipboard.size(), 266'689u);
    const std::string position = "\x1b[3;7R";
    std::uint64_t now = 0;
    ASSERT_EQ(backlog.queue(bytes(clipboard), false, WriteLane::reply, now), WriteBacklog::Queued::kept);
    std::string got;
    for (int i = 0; !backlog.empty(); ++i) {
        now += WriteBacklog::stallNs / 2;  // slow, but never stalled
        got += take(backlog, 4096, now);
        if (i == 3) {
            EXPECT_EQ(backlog.queue(bytes(position), false, WriteLane::reply, now), WriteBacklog::Queued::kept);
        }
    }
    EXPECT_EQ(got, clipboard + position);
}

TEST(WriteBacklog, RepliesPastTheCeilingAreDroppedEvenWhileTheChildReads) {
    WriteBacklog backlog;
    const std::string big(1u << 20, 'r');
    for (std::size_t held = 0; held < WriteBacklog::replyCeiling; held += big.size())
        ASSERT_EQ(backlog.queue(bytes(big), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    EXPECT_EQ(backlog.queue(bytes("x"), false, WriteLane::reply, 0), WriteBacklog::Queued::firstDropped);
    EXPECT_EQ(take(backlog, 1), "r");
    EXPECT_EQ(backlog.queue(bytes("x"), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
}

// A marked reply (a tmux viewer command) counts as reached once the write
// that carries its first byte is next, before that write, or once given up.
TEST(WriteBacklog, AMarkedReplyIsReachedBeforeTheWriteThatCarriesIt) {
    WriteBacklog b;
    const std::string c1(95, '1'), c2(95, '2');
    EXPECT_EQ(b.marksReached(), 0u);
    ASSERT_EQ(b.queue(bytes("k"), false, WriteLane::input, 0), WriteBacklog::Queued::kept);
    ASSERT_EQ(b.queue(bytes(c1), false, WriteLane::reply, 0, 1), WriteBacklog::Queued::kept);
    EXPECT_EQ(b.marksReached(), 1u) << "in the write that carries the key";
    EXPECT_EQ(take(b), "k" + c1);
    ASSERT_EQ(b.queue(bytes(c2), false, WriteLane::reply, 0, 2), WriteBacklog::Queued::kept);
    EXPECT_EQ(b.marksReached(), 2u);
    EXPECT_EQ(take(b), c2);
    EXPECT_EQ(b.marksReached(), 2u);

    // Given up: cleared, dropped while the child takes nothing, or never queued.
    ASSERT_EQ(b.queue(bytes(c1), true, WriteLane::reply, 0, 3), WriteBacklog::Queued::kept);
    ASSERT_EQ(b.queue(bytes(c1), true, WriteLane::reply, 0, 4), WriteBacklog::Queued::kept);
    b.clearReplies();
    EXPECT_EQ(b.marksReached(), 4u);
    for (std::size_t held = 0; held < WriteBacklog::replyLimit; held += c1.size())
        ASSERT_EQ(b.queue(bytes(c1), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    EXPECT_NE(b.queue(bytes(c2), false, WriteLane::reply, WriteBacklog::stallNs, 5), WriteBacklog::Queued::kept);
    EXPECT_EQ(b.marksReached(), 5u);
    b.giveUp(6);
    EXPECT_EQ(b.marksReached(), 6u);
}

// A 16 MiB hold, once written, leaves only a small pool of requests behind.
TEST(WriteBacklog, ALargeHoldGivesItsMemoryBackOnceWritten) {
    WriteBacklog b;
    const std::string big(1u << 20, 'r');
    for (std::size_t held = 0; held < WriteBacklog::replyCeiling; held += big.size())
        ASSERT_EQ(b.queue(bytes(big), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    EXPECT_EQ(take(b).size(), WriteBacklog::replyCeiling);
    EXPECT_LE(b.pooled(), WriteBacklog::keptRequests);
    for (std::size_t held = 0; held < WriteBacklog::replyCeiling; held += big.size())
        ASSERT_EQ(b.queue(bytes(big), false, WriteLane::reply, 0), WriteBacklog::Queued::kept);
    b.clear();
    EXPECT_LE(b.pooled(), WriteBacklog::keptRequests) << "dropped likewise";
}

// The user's interrupt drops the replies held, but never cuts one the child has begun.
TEST(WriteBacklog, ClearingRepliesKeepsTheRestOfTheOneTheChildBegan) {
    const std::string big(200, 'B'), a(30, 'a'), b(50, 'b');
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::size_t taken;
        std::string written;  // after the clear, with a key queued
    };
    const Case cases[] = {
        {"the rest of a long reply, then the key", {big, "R2", "R3"}, 70, big.substr(70) + "k"},
        {"the rest ends inside a request another reply shares", {a, b}, 10, a.substr(10) + "k"},
        {"a reply begun at a request's start", {big, "R2"}, 64, big.substr(64) + "k"},
        {"nothing begun: every reply goes", {a, b}, 0, "k"},
        {"a finished reply leaves nothing under way", {a, b}, 30, "k"},
    };
    for (const Case& c : cases) {
        WriteBacklog backlog;
        for (const std::string& r : c.replies) backlog.queue(bytes(r), false, WriteLane::reply, 0);
        (void)take(backlog, c.taken);
        backlog.clearReplies();
        backlog.queue(bytes("k"), false, WriteLane::input, 0);
        EXPECT_EQ(backlog.pending(), c.written.size()) << c.name;
        EXPECT_EQ(take(backlog), c.written) << c.name;
        EXPECT_TRUE(backlog.empty()) << c.name;
    }
}

}  // namespace
}  // namespace quorrel::testing
