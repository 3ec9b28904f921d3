/*
 * Runs SearchThread against a live terminal and checks the events it reports, then tests its
 * mailbox and message types on their own. The fixture's needle and the select messages go to the
 * thread through send; results come back through Recorder::callback, which stores them under a
 * mutex and wakes the waiting test. Tests wait for a condition on the recorded list, not for a
 * fixed time. Once the thread runs, the terminal may be changed only with terminalMutex held.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "ExportFixture.h"
#include "terminal/export/SearchThread.h"

namespace quorrel::testing {
namespace {

using Tag = SearchEvent::Tag;

// Holds plain values taken from an event, with the viewport matches reduced to their number, so
// events can be compared after the callback has returned.
struct Recorded {
    Tag tag;
    std::uint64_t total = 0;
    std::optional<std::uint64_t> selected;
    std::size_t viewport = 0;
};

// Records every event; tests wait on conditions with a generous bound.
struct Recorder {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Recorded> events;

    // Static so that it can be passed as a plain function pointer; self carries the Recorder.
    static void callback(const SearchEvent& e, void* self) {
        auto* r = static_cast<Recorder*>(self);
        Recorded rec{e.tag, e.total, std::nullopt, e.viewport.size()};
        if (e.selected) rec.selected = e.selected->index;
        std::lock_guard l(r->m);
        r->events.push_back(rec);
        r->cv.notify_all();
    }
    // The predicate runs with m held, so it must use the list it is given and not call snapshot(),
    // which would lock m a second time. Returns false if the condition still fails after 20
    // seconds.
    template <class Pred>
    bool waitFor(Pred pred) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return pred(events); });
    }
    // Returns a copy, which stays unchanged while further events arrive.
    std::vector<Recorded> snapshot() {
        std::lock_guard l(m);
        return events;
    }
};

bool has(const std::vector<Recorded>& ev, Tag tag, std::size_t from = 0) {
    for (std::size_t i = from; i < ev.size(); ++i)
        if (ev[i].tag == tag) return true;
    return false;
}

// The thread is declared last and so destroyed first, before the recorder, mutex and terminal it
// has pointers to.
struct SearchThreadTest : ::testing::Test {
    Term term{10, 3};
    CountedMutex terminalMutex;
    Recorder rec;
    std::unique_ptr<SearchThread> thread;

    // Tests print their first content before calling this, when no other thread can touch the
    // terminal and no lock is needed.
    void start() {
        auto t =
            SearchThread::init(std::pmr::get_default_resource(), {&terminalMutex, &term.t}, &Recorder::callback, &rec);
        ASSERT_TRUE(t.has_value());
        thread = std::move(*t);
        ASSERT_TRUE(thread->spawn().has_value());
    }
    void needle(std::string_view n) {
        auto m = SearchMessage::changeNeedle(std::pmr::get_default_resource(), n);
        ASSERT_TRUE(m.has_value());
        ASSERT_TRUE(thread->send(*m));
    }
    // Also runs when an ASSERT ended the test early. stop() may then come a second time, as in
    // StopEndsWithQuit.
    void TearDown() override {
        if (thread) thread->stop();
    }
};

TEST_F(SearchThreadTest, ReportsTotalsSelectionAndCompletion) {
    term.type("ab\nab\nxx\nab");
    start();
    needle("ab");
    ASSERT_TRUE(rec.waitFor([](auto& ev) { return has(ev, Tag::complete); }));
    auto ev = rec.snapshot();
    EXPECT_EQ(ev.front().tag, Tag::total_matches);
    EXPECT_EQ(ev.front().total, 3u);
    EXPECT_TRUE(has(ev, Tag::viewport_matches));

    thread->send(SearchMessage::select(SearchDirection::previous));
    ASSERT_TRUE(rec.waitFor([](auto& ev) { return has(ev, Tag::selected_match); }));
    for (const auto& e : rec.snapshot())
        if (e.tag == Tag::selected_match) {
            // With nothing selected, previous picks the highest of the three indices.
            EXPECT_EQ(e.selected, std::optional<std::uint64_t>(2));
        }

    // New output reaches the search through the reload flag and the timer.
    const std::size_t seen = rec.snapshot().size();
    {
        // The text and the flag change under one lock, so the search thread cannot see the flag
        // without the new row.
        std::lock_guard l(terminalMutex);
        term.type("\nab");
        term.t.flags.setDirtySearch(true);
    }
    ASSERT_TRUE(rec.waitFor([&](auto& ev) {
        for (std::size_t i = seen; i < ev.size(); ++i)
            if (ev[i].tag == Tag::total_matches && ev[i].total == 4) return true;
        return false;
    }));
}

TEST_F(SearchThreadTest, ReplacingTheNeedleClearsResultsFirst) {
    term.type("ab\nxy");
    start();
    needle("ab");
    ASSERT_TRUE(rec.waitFor([](auto& ev) { return has(ev, Tag::complete); }));

    // A case-only change keeps the search: the next event is the selection.
    needle("AB");
    thread->send(SearchMessage::select(SearchDirection::next));
    std::size_t seen = 0;
    ASSERT_TRUE(rec.waitFor([&](auto& ev) {
        seen = ev.size();
        return has(ev, Tag::selected_match);
    }));
    auto ev = rec.snapshot();
    // A total of 0 would mean that the change to "AB" had cleared the results.
    for (const auto& e : ev) {
        EXPECT_FALSE(e.tag == Tag::total_matches && e.total == 0);
    }

    const std::size_t mark = ev.size();
    needle(std::string(300, 'x'));  // a heap needle, freed after handling
    needle("xy");
    ASSERT_TRUE(rec.waitFor([&](auto& ev) {
        for (std::size_t i = mark; i < ev.size(); ++i)
            if (ev[i].tag == Tag::complete) return true;
        return false;
    }));
    ev = rec.snapshot();
    // Replacing the needle first reports a total of 0, then no selection, then an empty viewport,
    // before results for the new needle. The wait above may end on the completion of either
    // needle, as these three events come first in both cases.
    ASSERT_GE(ev.size(), mark + 3);
    EXPECT_EQ(ev[mark].tag, Tag::total_matches);
    EXPECT_EQ(ev[mark].total, 0u);
    EXPECT_EQ(ev[mark + 1].tag, Tag::selected_match);
    EXPECT_FALSE(ev[mark + 1].selected);
    EXPECT_EQ(ev[mark + 2].tag, Tag::viewport_matches);
    EXPECT_EQ(ev[mark + 2].viewport, 0u);
}

TEST_F(SearchThreadTest, StopEndsWithQuit) {
    term.type("ab");
    start();
    // Alternates short needles with 400-byte heap needles, so that messages of both forms may
    // still be queued when stop is called.
    for (int i = 0; i < 20; ++i) needle(i % 2 ? "ab" : std::string(400, 'q'));
    thread->stop();
    auto ev = rec.snapshot();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().tag, Tag::quit);
    EXPECT_FALSE(thread->send(*SearchMessage::changeNeedle(std::pmr::get_default_resource(), std::string(300, 'z'))))
        << "a closed mailbox refuses (and frees) the message";
}

TEST(SearchMailbox, FullRingBlocksTheSenderUntilAPop) {
    SearchMailbox box;
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(box.push(SearchMessage::select(SearchDirection::next)));
    std::atomic<bool> started{false}, done{false};
    std::thread sender([&] {
        started = true;
        EXPECT_TRUE(box.push(SearchMessage::select(SearchDirection::previous)));
        done = true;
    });
    while (!started) std::this_thread::yield();
    EXPECT_FALSE(done.load());
    ASSERT_TRUE(box.pop());
    sender.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(box.size(), 64u);
}

TEST(SearchMessage, NeedleForms) {
    // 255 bytes is the longest needle stored in the message itself; one byte more needs an
    // allocation. That message is released by hand because it is never sent.
    auto small = SearchMessage::changeNeedle(std::pmr::get_default_resource(), std::string(255, 'a'));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->form, SearchMessage::Form::small);
    EXPECT_EQ(small->needleText(), std::string(255, 'a'));
    auto big = SearchMessage::changeNeedle(std::pmr::get_default_resource(), std::string(256, 'b'));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->form, SearchMessage::Form::alloc);
    EXPECT_EQ(big->needleText(), std::string(256, 'b'));
    big->release();
    FailingResource refuse;
    refuse.failing = true;
    auto none = SearchMessage::changeNeedle(&refuse, std::string(256, 'c'));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), Error::OutOfMemory);
}

}  // namespace
}  // namespace quorrel::testing
