/*
 * Feeds terminal output to Termio through test doubles and checks what a buffer sets off: a
 * renderer wake-up, a clock reading, a cursor blink reset when one is due, the parsed events, and
 * one io wake-up if a reply was queued. TermioFixture owns the doubles and hands them to Termio.
 * The handler records parsed events, and after journal() the doubles write into the same list, so
 * their order can be compared too. Time stands still unless a test sets it. The last test works on
 * RendererQueue alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "ParserTestSupport.h"
#include "termio/Termio.h"

namespace quorrel::testing {
namespace {

using ::testing::ElementsAre;

constexpr std::uint64_t ms = 1'000'000;

// True when another thread cannot take `m` right now.
bool heldElsewhere(CountedMutex& m) {
    bool got = false;
    // A fresh thread makes the attempt, so the answer also means something when the caller itself
    // holds `m`. The join below makes reading `got` free of a race.
    std::thread t([&] {
        got = m.try_lock();
        if (got) m.unlock();
    });
    t.join();
    return !got;
}

// Records like RecordingHandler; a device report (CSI c, CSI n) stands for an
// operation that queues a reply for the io thread.
struct ReplyingHandler : RecordingHandler {
    // Raised by a reply. The tests expect it lowered again once a feed returns, even when the io
    // wake-up failed.
    bool messaged = false;
    std::size_t replies = 0;
    RendererState* watched = nullptr;  // when set, C0 controls check its mutex
    bool mutexHeld = false;

    void vtCsiDispatch(const CsiCommand& c) {
        RecordingHandler::vtCsiDispatch(c);
        if (c.final == 'c' || c.final == 'n') {
            ++replies;
            messaged = true;
        }
    }
    void vtExecute(std::uint8_t b) {
        RecordingHandler::vtExecute(b);
        // Each control overwrites the answer, so after a feed it tells of the last one.
        if (watched) mutexHeld = heldElsewhere(watched->mutex);
    }
};

// The doubles write into the handler's event list, so one list shows the
// order of everything processOutputLocked does.
struct Journal {
    // Null until TermioFixture::journal() runs; until then note() does nothing and the list holds
    // parsed events alone.
    std::vector<std::string>* events = nullptr;
    void note(const char* what) const {
        if (events) events->push_back(what);
    }
};

struct CountingRendererWakeup final : RendererWakeup, Journal {
    int count = 0;
    void notify() noexcept override {
        ++count;
        note("renderer wakeup");
    }
};

struct FakeIoWakeup final : IoWakeup, Journal {
    int count = 0;
    std::optional<Error> failure;
    std::expected<void, Error> notify() noexcept override {
        ++count;
        note("io notify");
        if (failure) return std::unexpected(*failure);
        return {};
    }
};

struct ManualClock final : UptimeClock, Journal {
    // Holds either the time in nanoseconds or the error that the next reading returns.
    std::expected<std::uint64_t, Error> now = 0;
    std::expected<std::uint64_t, Error> nowNanoseconds() const noexcept override {
        note("clock");
        return now;
    }
};

// Member order matters: `writer` is built from `ioWakeup`, and `termio` from the members above it,
// so those must be constructed first and destroyed last.
struct TermioFixture {
    RendererState state;
    CountingRendererWakeup rendererWakeup;
    RendererQueue queue;
    FakeIoWakeup ioWakeup;
    IoWriter writer{ioWakeup};
    ManualClock clock;
    Termio<ReplyingHandler> termio{std::pmr::new_delete_resource(),
                                   TermioLinks{state, rendererWakeup, queue, writer, clock}};

    ReplyingHandler& handler() { return termio.stream.handler; }
    // Calls the Locked form without taking state.mutex, which is enough while a test feeds from
    // one thread.
    void feed(std::string_view s) { termio.processOutputLocked(bytesOf(s)); }
    void journal() {
        for (Journal* j : std::initializer_list<Journal*>{&rendererWakeup, &ioWakeup, &clock})
            j->events = &handler().events;
    }
    // Empties the queue while counting, so each call reports the resets since the one before. A
    // message of another kind fails the test but is still counted.
    std::size_t blinkResets() {
        std::size_t n = 0;
        while (auto m = queue.pop()) {
            EXPECT_EQ(m->tag, RendererMessageTag::cursor_blink_reset);
            ++n;
        }
        return n;
    }
};

TEST(Termio, ProcessOutputLockedWakesResetsFeedsThenNotifiesOnce) {
    TermioFixture f;
    f.journal();
    // Two reports in one buffer must give two replies but a single "io notify", placed after all
    // parsing.
    f.feed("a\x1b[c\x1b[5n");
    EXPECT_THAT(f.handler().events,
                ElementsAre("renderer wakeup", "clock", "U+0061", "csi []0 c", "csi [5]0 n", "io notify"));
    EXPECT_EQ(f.handler().replies, 2u);
    EXPECT_FALSE(f.handler().messaged);
    EXPECT_EQ(f.blinkResets(), 1u);

    // No reply queued: no io wake-up. The renderer is woken on every call,
    // even for an empty buffer.
    f.handler().events.clear();
    // The clock still reads zero, so neither of these feeds is due a blink reset.
    f.feed("b");
    f.feed("");
    EXPECT_THAT(f.handler().events, ElementsAre("renderer wakeup", "clock", "U+0062", "renderer wakeup", "clock"));
    EXPECT_EQ(f.ioWakeup.count, 1);
    EXPECT_EQ(f.rendererWakeup.count, 3);
}

// The gap has to reach 501 whole milliseconds. After the reset at 0, 501 ms less one nanosecond is
// too early and 501 ms is due. That reset makes 1001 ms too early (a gap of 500) and 1002 ms due
// (a gap of 501).
TEST(Termio, CursorBlinkResetAtMostOncePer500Ms) {
    struct Step {
        std::uint64_t at;
        bool reset;
    };
    // A reset stored at time zero still counts as stored.
    const Step steps[] = {
        {0, true},          {100 * ms, false}, {501 * ms - 1, false}, {501 * ms, true},
        {1001 * ms, false}, {1002 * ms, true}, {1002 * ms, false},
    };
    TermioFixture f;
    for (const Step& s : steps) {
        f.clock.now = s.at;
        f.feed("x");
        EXPECT_EQ(f.blinkResets(), s.reset ? 1u : 0u) << "at " << s.at << " ns";
    }
    EXPECT_EQ(f.rendererWakeup.count, int(std::size(steps)));
    EXPECT_EQ(f.handler().events.size(), std::size(steps));

    // An unreadable clock reads as zero.
    TermioFixture g;
    g.clock.now = std::unexpected(Error::Unexpected);
    g.feed("x");
    EXPECT_EQ(g.blinkResets(), 1u);
    // The failed reading stored a reset at zero, so 500 ms is still too early and 501 ms is due.
    g.clock.now = 500 * ms;
    g.feed("x");
    EXPECT_EQ(g.blinkResets(), 0u);
    g.clock.now = 501 * ms;
    g.feed("x");
    EXPECT_EQ(g.blinkResets(), 1u);
}

TEST(Termio, FullRendererQueueDropsTheResetButKeepsItsTime) {
    TermioFixture f;
    // Full of messages of another kind: a waiting reset would take the new one's place.
    for (std::size_t i = 0; i < RendererQueue::capacity; ++i)
        f.queue.push({RendererMessageTag::focus_changed}, RendererQueue::PushMode::instant);
    f.clock.now = 10'000 * ms;
    f.feed("x");
    EXPECT_EQ(f.queue.len(), RendererQueue::capacity);
    // The text is parsed although the reset found no room.
    EXPECT_THAT(f.handler().events, ElementsAre("U+0078"));
    std::size_t resets = 0;
    while (auto m = f.queue.pop()) resets += m->tag == RendererMessageTag::cursor_blink_reset ? 1 : 0;
    EXPECT_EQ(resets, 0u);

    // The queue is empty by now, so a missing reset here can only come from the time stored at
    // 10,000 ms. The next one is due at 10,501 ms.
    f.clock.now = 10'100 * ms;
    f.feed("x");
    EXPECT_EQ(f.blinkResets(), 0u);
    f.clock.now = 10'501 * ms;
    f.feed("x");
    EXPECT_EQ(f.blinkResets(), 1u);
}

TEST(Termio, AttachedInspectorFeedsOneByteAtATime) {
    // The literal is split before "A" because A is a hex digit and would otherwise extend the \x82
    // escape. The input also cuts a three-byte character short there, so recovery from bad UTF-8
    // is compared as well.
    const std::string input =
        "plain \xe2\x82\xac\r\n\x1b[1;31mred\x1b]0;t\x07\x1b[c\xe2\x82"
        "A\xf0\x9f\x98\x80";
    TermioFixture fast;
    fast.feed(input);
    Inspector inspector;
    TermioFixture slow;
    slow.state.inspector = &inspector;
    slow.feed(input);
    EXPECT_EQ(slow.handler().events, fast.handler().events);
    // Slices are counted when text arrives in runs; without this check both sides could be going
    // byte by byte and still agree.
    EXPECT_GT(fast.handler().slices, 0u);
    EXPECT_EQ(slow.handler().slices, 0u);
    EXPECT_EQ(slow.ioWakeup.count, 1);

    // Attaching or detaching between buffers leaves a cut sequence or
    // character intact.
    TermioFixture f;
    // The parameter 12 is split as "1" without the inspector and "2" with it, and U+20AC as two
    // bytes with it and one without.
    f.feed("\x1b[1");
    f.state.inspector = &inspector;
    f.feed("2m\xe2\x82");
    f.state.inspector = nullptr;
    f.feed("\xac");
    EXPECT_THAT(f.handler().events, ElementsAre("csi [12]0 m", "U+20AC"));
}

TEST(Termio, FailedWriterNotifyIsLoggedNotReported) {
    LogCapture capture;
    TermioFixture f;
    f.ioWakeup.failure = Error::SystemResources;
    f.feed("\x1b[c\x1b[c");
    EXPECT_FALSE(f.handler().messaged);
    f.feed("x");  // the flag was cleared although the wake-up failed
    f.feed("\x1b[6n");
    // The two reports share one notify and the later one makes the second. Had the flag stayed
    // raised, the plain "x" would have made it three.
    EXPECT_EQ(f.ioWakeup.count, 2);
    EXPECT_THAT(f.handler().events, ElementsAre("csi []0 c", "csi []0 c", "U+0078", "csi [6]0 n"));
    EXPECT_THAT(capture.lines(), ElementsAre("warning(io_writer): failed to notify writer, data "
                                             "will be dropped err=error.SystemResources",
                                             "warning(io_writer): failed to notify writer, data "
                                             "will be dropped err=error.SystemResources"));

    f.ioWakeup.failure.reset();
    f.feed("\x1b[c");
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(Termio, ProcessOutputHoldsTheRendererStateMutex) {
    TermioFixture f;
    f.handler().watched = &f.state;
    // The carriage return reaches vtExecute in the middle of processing, which is where the mutex
    // is tested.
    f.termio.processOutput(bytesOf("\r\x1b[c"));
    EXPECT_TRUE(f.handler().mutexHeld);
    EXPECT_EQ(f.ioWakeup.count, 1);
    EXPECT_FALSE(heldElsewhere(f.state.mutex));
}

TEST(RendererQueue, RingOf64DropsWhenFull) {
    RendererQueue q;
    const auto tag = [](int i) { return RendererMessage{RendererMessageTag(i)}; };
    // Numbers 64 to 69 find the ring full and are lost.
    for (int i = 0; i < 70; ++i) q.push(tag(i), RendererQueue::PushMode::instant);
    EXPECT_EQ(q.len(), 64u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(q.pop()->tag, RendererMessageTag(i));
    // Ten pops left 54 messages and room for ten, so 100 to 109 are kept, wrapping round the
    // ring's end, and 110 to 114 are lost.
    for (int i = 100; i < 115; ++i) q.push(tag(i), RendererQueue::PushMode::instant);
    std::vector<int> order;
    while (auto m = q.pop()) order.push_back(int(m->tag));
    std::vector<int> expected;
    for (int i = 10; i < 64; ++i) expected.push_back(i);
    for (int i = 100; i < 110; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(q.pop());
}

}  // namespace
}  // namespace quorrel::testing
