// The renderer's frame update, its messages and its thread; the message
// queue's blocking and timed pushes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/renderer/GpuTestSupport.h"
#include "core/renderer/SnapshotBuilder.h"
#include "renderer/GpuDevice.h"
#include "renderer/Renderer.h"
#include "renderer/RendererQueue.h"
#include "renderer/RendererThread.h"
#include "support/core/LogCapture.h"

using namespace renderer_test;

namespace {

// Feeds the renderer from a scripted terminal and a fake glyph grid and checks the cells it
// builds, the frames it presents and the state its thread keeps. A test edits the source's next
// snapshot; updateFrame copies it through capture() and rebuilds the cells, and renderNow draws
// them and hands the frame to the host's present callback once a GPU is attached. Messages are
// applied directly on the test's thread, drained from the queue, or taken by a thread the test
// starts. In that last case the callbacks run on another thread, and what they write is guarded by
// a mutex.
struct FakeSource final : FrameSource {
    FrameSnapshot next = blankSnapshot(4, 2);
    FrameCapture result;
    int captures = 0;
    std::expected<FrameCapture, RenderError> capture(FrameSnapshot& snapshot, RendererImages&) override {
        ++captures;
        // Worked out before the assignment below, which overwrites the snapshot and its redraw
        // field. A partial redraw is reported only when the size is unchanged and the receiver has
        // not asked for a full one, so a capture into a snapshot of another size is full.
        const RedrawState redraw =
            snapshot.cols == next.cols && snapshot.rows == next.rows && snapshot.redraw != RedrawState::full
                ? RedrawState::partial
                : RedrawState::full;
        snapshot = next;
        snapshot.redraw = redraw;
        return result;
    }
};

// A renderer over fakes: 32 x 32 pixels in 8 x 16 cells is the same 4 x 2 grid the source's
// snapshot has. The thread comes last because it refers to the members above it, and so it is
// destroyed first. Its null factory means no GPU; tests that draw attach one or make a thread of
// their own.
struct RendererFixture {
    std::shared_ptr<FakeGrid> grid = std::make_shared<FakeGrid>(8, 16);
    std::shared_ptr<RendererConfig> config = std::make_shared<RendererConfig>();
    Renderer renderer{grid, config, RendererSize{32, 32, 8, 16, 0, 0, 0, 0}};
    RendererQueue queue;
    FakeSource source;
    RendererThread thread{renderer, queue, source, nullptr};

    RendererMessage message(RendererMessageTag tag, bool flag = false) {
        RendererMessage m;
        m.tag = tag;
        m.flag = flag;
        return m;
    }
};

}  // namespace

TEST(RendererQueue, AFullQueueDropsTimedPushesAndBlocksForeverPushes) {
    RendererQueue queue;
    for (std::size_t i = 0; i < RendererQueue::capacity; ++i)
        queue.push({RendererMessageTag::focus_changed}, RendererQueue::PushMode::forever);
    queue.push({RendererMessageTag::crash}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::crash}, RendererQueue::PushMode::timed, std::chrono::microseconds(100));
    EXPECT_EQ(queue.len(), RendererQueue::capacity);

    // The producer needs its own thread as its push blocks. Waiting for waitingProducers before
    // the length check makes sure it is blocked and not merely late, and the single pop then frees
    // the one slot it needs.
    std::thread producer([&] { queue.push({RendererMessageTag::size_changed}, RendererQueue::PushMode::forever); });
    while (queue.waitingProducers() == 0) std::this_thread::yield();
    EXPECT_EQ(queue.len(), RendererQueue::capacity) << "the 65th push waits";
    ASSERT_TRUE(queue.pop());
    producer.join();
    EXPECT_EQ(queue.len(), RendererQueue::capacity);
    std::optional<RendererMessage> last;
    while (auto m = queue.pop()) last = m;
    EXPECT_EQ(last->tag, RendererMessageTag::size_changed) << "it lands behind the others";
}

// A renderer stuck in a long frame: the surface's reloads, resizes and blink
// resets go on, each newest one in place of its waiting older copy, so a
// full queue never makes the host wait and the renderer sees the latest.
TEST(RendererQueue, AStateMessageTakesThePlaceOfItsWaitingOlderCopy) {
    RendererQueue queue;
    auto config = [](bool flag) {
        RendererMessage m{RendererMessageTag::config_changed};
        m.flag = flag;
        return m;
    };
    queue.push(config(false), RendererQueue::PushMode::instant);
    // Runs for i = 1 to capacity - 4. With the configuration before it and the three messages
    // after it that makes 1 + (capacity - 4) + 3, exactly a full queue.
    for (std::size_t i = 1; i + 3 < RendererQueue::capacity; ++i)
        queue.push({RendererMessageTag::focus_changed}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::size_changed}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::cursor_blink_reset}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::crash}, RendererQueue::PushMode::instant);
    ASSERT_EQ(queue.len(), RendererQueue::capacity);

    // This push and the next two succeed on a full queue because each removes its waiting older
    // copy and goes to the back, keeping the length. The order at the back is therefore the order
    // of these pushes, not that of the first ones.
    queue.push(config(true), RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::cursor_blink_reset}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::size_changed}, RendererQueue::PushMode::instant);
    queue.push({RendererMessageTag::focus_changed}, RendererQueue::PushMode::instant);  // other kinds drop
    EXPECT_EQ(queue.len(), RendererQueue::capacity);
    std::vector<RendererMessage> got;
    while (auto m = queue.pop()) got.push_back(*m);
    ASSERT_EQ(got.size(), RendererQueue::capacity);
    EXPECT_EQ(got[0].tag, RendererMessageTag::focus_changed);
    // The capacity - 4 focus messages come first now that the old configuration has left the
    // front, so the crash message, which was not replaced, stands at index capacity - 4.
    EXPECT_EQ(got[got.size() - 4].tag, RendererMessageTag::crash);
    EXPECT_EQ(got[got.size() - 3].tag, RendererMessageTag::config_changed);
    EXPECT_TRUE(got[got.size() - 3].flag) << "the newer configuration";
    EXPECT_EQ(got[got.size() - 2].tag, RendererMessageTag::cursor_blink_reset);
    EXPECT_EQ(got[got.size() - 1].tag, RendererMessageTag::size_changed);
}

TEST(Renderer, TheCursorFollowsFocusPasswordInputAndBlinking) {
    struct Case {
        const char* name;
        std::function<void(RendererFixture&)> setup;
        bool blinkVisible;
        std::size_t under, over;
    };
    // The blink phase counts only for a cursor that is both blinking and focused: the unfocused
    // case passes false as well and still expects its hollow cursor. The expected counts are the
    // sizes of the first and last text lists, which hold the cursor glyph below and above the
    // rows' text.
    const Case cases[] = {
        {"focused block", [](RendererFixture&) {}, true, 1, 0},
        {"unfocused: hollow block over the text", [](RendererFixture& f) { f.renderer.setFocused(false); }, true, 0, 1},
        {"password input: the lock",
         [](RendererFixture& f) {
             f.source.next.cursor.passwordInput = true;
             f.grid->missingCodepoints.clear();
         },
         true, 0, 1},
        {"hidden by the terminal", [](RendererFixture& f) { f.source.next.cursor.visible = false; }, true, 0, 0},
        {"blinking, phase off", [](RendererFixture& f) { f.source.next.cursor.blinking = true; }, false, 0, 0},
        {"unfocused does not blink",
         [](RendererFixture& f) {
             f.source.next.cursor.blinking = true;
             f.renderer.setFocused(false);
         },
         false, 0, 1},
        {"bar", [](RendererFixture& f) { f.source.next.cursor.shape = TerminalCursorStyle::bar; }, true, 0, 1},
    };
    for (const Case& c : cases) {
        RendererFixture f;
        c.setup(f);
        ASSERT_TRUE(f.renderer.updateFrame(f.source, c.blinkVisible)) << c.name;
        const auto& cells = f.renderer.cells();
        EXPECT_EQ(cells.text.front().size(), c.under) << c.name;
        EXPECT_EQ(cells.text.back().size(), c.over) << c.name;
    }
}

TEST(Renderer, HeldFramesKeepThePreviousCells) {
    RendererFixture f;
    putText(f.source.next, 0, 0, "ab");
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    putText(f.source.next, 0, 0, "zz");
    f.source.result.held = true;  // synchronized output
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.renderer.cells().text[1].size(), 2u);
    EXPECT_EQ(f.renderer.snapshot().rowList[0].cells[0].codepoint(), std::uint32_t('z')) << "copied, not built";
}

TEST(Renderer, SearchMatchesHighlightAndAnEmptyMessageClearsThem) {
    RendererFixture f;
    int node = 0;
    // The node serves only as an identity, so the address of a local int will do. Both rows share
    // it, and pageRow 1 sets the second row apart, leaving the match on the first alone.
    for (auto& r : f.source.next.rowList) r.node = &node;
    f.source.next.rowList[1].pageRow = 1;
    auto match =
        std::make_shared<std::vector<SearchHighlight>>(std::vector<SearchHighlight>{{{{&node, 0, 0, 1}}, 1, 2}});
    f.thread.apply([&] {
        RendererMessage m;
        m.tag = RendererMessageTag::selected_match;
        m.matches = match;
        return m;
    }());
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_EQ(f.renderer.snapshot().rowList[0].highlights, (std::vector<HighlightRange>{{1, 2, 1}}));
    EXPECT_EQ(f.renderer.cells().bg[1], (BgCell{0xF2, 0xA5, 0x7E, 255}));
    RendererMessage clear;
    clear.tag = RendererMessageTag::selected_match;
    f.thread.apply(clear);
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_TRUE(f.renderer.snapshot().rowList[0].highlights.empty());
}

TEST(RendererThread, FocusAndBlinkMessages) {
    RendererFixture f;
    EXPECT_TRUE(f.thread.cursorTimerActive()) << "a new surface blinks";
    f.thread.apply(f.message(RendererMessageTag::focus_changed, true));
    EXPECT_EQ(f.thread.flags() & RendererThread::flagFocused, RendererThread::flagFocused) << "no change";
    f.thread.cursorBlink();
    EXPECT_EQ(f.thread.flags() & RendererThread::flagBlinkVisible, RendererThread::flagBlinkVisible);
    f.thread.apply(f.message(RendererMessageTag::focus_changed, false));
    EXPECT_FALSE(f.thread.cursorTimerActive()) << "losing focus stops the blink";
    EXPECT_FALSE(f.renderer.focused());
    f.thread.cursorBlink();
    const std::uint8_t phase = f.thread.flags() & RendererThread::flagBlinkVisible;
    f.thread.apply(f.message(RendererMessageTag::focus_changed, true));
    EXPECT_TRUE(f.thread.cursorTimerActive());
    EXPECT_NE(f.thread.flags() & RendererThread::flagBlinkVisible, 0) << "regaining focus shows the cursor";
    (void)phase;
    f.thread.cursorBlink();
    f.thread.apply(f.message(RendererMessageTag::cursor_blink_reset));
    EXPECT_NE(f.thread.flags() & RendererThread::flagBlinkVisible, 0);
}

TEST(RendererThread, HiddenSurfacesApplyMessagesButBuildNoFrames) {
    RendererFixture f;
    f.thread.apply(f.message(RendererMessageTag::visibility_changed, false));
    // Pushed and drained rather than applied, because drain() is where a frame would follow the
    // messages; for a hidden surface it applies them and stops there.
    f.queue.push(f.message(RendererMessageTag::focus_changed, false), RendererQueue::PushMode::forever);
    f.thread.drain();
    EXPECT_EQ(f.source.captures, 0);
    EXPECT_FALSE(f.renderer.focused()) << "messages still apply";
    // Still hidden, so this must not capture either: the count of 1 below leaves room only for the
    // frame made on becoming visible.
    f.thread.cursorBlink();
    f.thread.apply(f.message(RendererMessageTag::visibility_changed, true));
    EXPECT_EQ(f.source.captures, 1) << "becoming visible renders at once";
    EXPECT_EQ(RendererThread::niceFor(RendererThread::flagVisible | RendererThread::flagFocused), 0);
    EXPECT_EQ(RendererThread::niceFor(0), 10);
}

TEST(RendererThread, SizeAndConfigMessages) {
    RendererFixture f;
    RendererMessage size = f.message(RendererMessageTag::size_changed);
    // Taking 40 pixels of padding from a 10 pixel screen would give a negative size, and a cell
    // size of 0 invites a division by zero; either could put an infinity or NaN into the matrix.
    size.size = RendererSize{10, 10, 0, 0, 20, 20, 20, 20};  // padding beyond the screen
    f.thread.apply(size);
    const Uniforms& u = f.renderer.uniforms();
    for (float v : u.projection_matrix) EXPECT_TRUE(std::isfinite(v));
    // The left and right padding add up to 20 + 20 = 40, which replaces the screen's 10, and the
    // scale is 2 / 40 = 0.05.
    EXPECT_FLOAT_EQ(u.projection_matrix[0], 2.0f / 40.0f) << "the padding alone gives the width";

    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    const int shaped = f.grid->shapeCalls;
    // A changed copy and not an edit in place: the renderer shares the first configuration through
    // its pointer and would otherwise see the colour before the message arrives.
    auto colours = std::make_shared<RendererConfig>(*f.config);
    colours->searchBackground = ColorChoice{ColorChoice::Tag::rgb, RGB{1, 2, 3}};
    auto change = std::make_shared<ConfigChange>();
    change->renderer = colours;
    RendererMessage m = f.message(RendererMessageTag::config_changed);
    m.config = change;
    putText(f.source.next, 0, 0, "a");
    f.thread.apply(m);
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    EXPECT_GT(f.grid->shapeCalls, shaped) << "a colour change still empties the shaping cache";
}

TEST(RendererThread, ABackgroundImageReloadsWhenItsPathIsANewValue) {
    RendererFixture f;
    testsupport::LogCapture logs;
    // Each attempt to load this missing file logs one line, so counting the lines counts the
    // loads.
    auto path = std::make_shared<const std::string>("/nonexistent/bg.png");
    auto first = std::make_shared<RendererConfig>(*f.config);
    first->backgroundImage = BackgroundImagePath{path};
    f.renderer.setConfig(first);
    // This copy shares the path's pointer with the first, so it does not load again. The next one
    // below holds equal text in a new string and does: one load for first and one for copy make 2.
    auto same = std::make_shared<RendererConfig>(*first);
    f.renderer.setConfig(same);
    auto copy = std::make_shared<RendererConfig>(*first);
    copy->backgroundImage = BackgroundImagePath{std::make_shared<const std::string>(*path)};
    f.renderer.setConfig(copy);
    const auto lines = logs.stderrLines();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return l.find("error opening background image") != std::string::npos; }),
              2);
}

// A grid that holds a frame's build at its second row until let go.
class GatedGrid final : public GlyphGrid {
public:
    font::GridMetrics metrics() const override { return inner_.metrics(); }
    std::expected<GlyphRender, RenderError> renderGlyph(std::uint16_t font, std::uint32_t glyph,
                                                        const RenderOptions& options) override {
        return inner_.renderGlyph(font, glyph, options);
    }
    std::expected<std::optional<GlyphRender>, RenderError> renderCodepoint(std::uint32_t codepoint,
                                                                           const RenderOptions& options) override {
        return inner_.renderCodepoint(codepoint, options);
    }
    std::expected<std::size_t, RenderError> runs(const RunRowInput& row, std::vector<TextRun>& out) override {
        // The mutex guards rows and open, which the test reads and sets from other threads. wait()
        // gives it up while the build is held, so the test can get in, and the predicate keeps a
        // stray wake-up from letting the build go.
        std::unique_lock lock(mutex);
        if (++rows == 2) {
            held.notify_all();
            letGo.wait(lock, [&] { return open; });
        }
        return inner_.runs(row, out);
    }
    std::expected<std::vector<ShapedCell>, RenderError> shape(const TextRun& run) override { return inner_.shape(run); }
    void withAtlases(const std::function<void(const AtlasView&, const AtlasView&)>& read) override {
        inner_.withAtlases(read);
    }

    std::mutex mutex;
    std::condition_variable held, letGo;
    int rows = 0;
    bool open = false;

private:
    FakeGrid inner_{8, 16};
};

// Stopping the thread while it builds a frame gives the frame up before its
// next row: a closing surface never waits for a frame nobody will see.
TEST(RendererThread, StoppingGivesUpTheFrameBeingBuilt) {
    auto grid = std::make_shared<GatedGrid>();
    Renderer renderer{grid, std::make_shared<RendererConfig>(), RendererSize{64, 640, 8, 16, 0, 0, 0, 0}};
    RendererQueue queue;
    FakeSource source;
    source.next = blankSnapshot(8, 40);
    for (std::uint16_t y = 0; y < 40; ++y) putText(source.next, 0, y, "row");
    RendererThread thread(renderer, queue, source, nullptr);
    ASSERT_TRUE(thread.start());
    {
        std::unique_lock lock(grid->mutex);
        ASSERT_TRUE(grid->held.wait_for(lock, std::chrono::seconds(30), [&] { return grid->rows == 2; }));
    }
    // stop() gets its own thread because the renderer's thread is held at the gate and this test
    // must open it; a stop() called here that waited for that thread would never return.
    std::thread closer([&] { thread.stop(); });
    while (!renderer.stopRequested()) std::this_thread::yield();
    {
        std::lock_guard lock(grid->mutex);
        // Opened only once stopRequested() is true. Were it opened earlier, the build could reach
        // its third row before the request, and the count below would be off.
        grid->open = true;
    }
    grid->letGo.notify_all();
    closer.join();
    EXPECT_EQ(grid->rows, 2) << "the frame went on after the stop";
}

class RendererThreadGpu : public GpuTest {};

TEST_F(RendererThreadGpu, TheFirstWakeUpDrawsAFrameAndResizesFollow) {
    backend.reset();  // the thread makes its own on its own context
    RendererFixture f;
    f.source.next.background = RGB{0, 128, 0};
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<FrameRef> frames;
    f.renderer.host.present = [&](FrameRef frame) {
        std::lock_guard lock(mutex);
        frames.push_back(std::move(frame));
        cv.notify_all();
    };
    // A thread of this test's own, since the fixture's has no factory. The fixture's is never
    // started, so only one thread drives the renderer. A device that cannot be made gives a null
    // backend.
    RendererThread thread(f.renderer, f.queue, f.source, [] {
        auto device = GpuDevice::create();
        return device ? std::make_unique<GpuBackend>(std::move(*device)) : nullptr;
    });
    ASSERT_TRUE(thread.start());
    const auto waitFor = [&](auto done) {
        // The condition is checked with the mutex held, so the callers' conditions read frames
        // without locking. The time limit turns a missing frame into a failure instead of a hang.
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return done(); });
    };
    ASSERT_TRUE(waitFor([&] { return !frames.empty(); }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(frames[0]->width, 32u);
        const std::uint8_t* p = frames[0]->at(20, 20);  // away from the cursor at (0, 0)
        EXPECT_EQ(p[1], 128);
    }
    RendererMessage size;
    size.tag = RendererMessageTag::size_changed;
    size.size = RendererSize{48, 32, 8, 16, 0, 0, 0, 0};
    f.queue.push(size, RendererQueue::PushMode::forever);
    thread.notify();
    // A frame already under way when the size arrives may still have the old width.
    ASSERT_TRUE(waitFor([&] { return frames.back()->width == 48u; }));
    const std::size_t before = [&] {
        std::lock_guard lock(mutex);
        return frames.size();
    }();
    // The host's synchronous draw runs on its own thread: it gets the newest frame again.
    ASSERT_TRUE(f.renderer.renderNow(true));
    // With the thread stopped no more frames arrive, so the list is final when it is checked. The
    // lock is taken only afterwards, because a present still under way needs the mutex and stop()
    // could then wait for it forever.
    thread.stop();
    std::lock_guard lock(mutex);
    ASSERT_GT(frames.size(), before);
    EXPECT_NE(std::adjacent_find(frames.begin(), frames.end()), frames.end()) << "one frame handed over twice";
    EXPECT_EQ(frames.back()->width, 48u);
}

// A hidden surface holds nothing of the GPU: its context, programs and the image preparer's
// context go, and with the last device the display. Shown again, it makes a GPU and draws at once.
TEST_F(RendererThreadGpu, AHiddenSurfaceGivesItsGpuBackAndMakesAnotherWhenShown) {
    // The test fixture's own device goes first, so that liveCount() counts only what this surface
    // makes.
    backend.reset();
    ASSERT_EQ(GpuDevice::liveCount(), 0u);
    RendererFixture f;
    f.source.next.background = RGB{0, 128, 0};
    std::vector<FrameRef> frames;
    f.renderer.host.present = [&](FrameRef frame) { frames.push_back(std::move(frame)); };
    int made = 0;
    // Driven on this thread: the GPU is made and drawn with here.
    RendererThread thread(f.renderer, f.queue, f.source, [&]() -> RendererThread::GpuFactory::result_type {
        ++made;
        auto device = GpuDevice::create();
        if (!device) return std::unexpected(device.error());
        return std::make_unique<GpuBackend>(std::move(*device));
    });
    for (int round = 1; round <= 2; ++round) {
        // In round 1 the surface has no GPU yet and hiding it has nothing to release; round 2
        // hides the one made in round 1. Showing makes one each time, so made equals round.
        thread.apply(f.message(RendererMessageTag::visibility_changed, false));
        EXPECT_EQ(f.renderer.gpu(), nullptr) << round;
        EXPECT_EQ(GpuDevice::liveCount(), 0u) << round << ": a device outlived the hidden surface";
        frames.clear();
        thread.apply(f.message(RendererMessageTag::visibility_changed, true));
        EXPECT_EQ(made, round);
        ASSERT_NE(f.renderer.gpu(), nullptr);
        ASSERT_FALSE(frames.empty()) << round << ": no frame as the surface was shown";
        EXPECT_EQ(frames.back()->at(20, 20)[1], 128) << round;
        EXPECT_TRUE(f.renderer.healthy());
    }
}

TEST(RendererThread, CompressionWaitsForAnUnchangedPageListAndWorksInSlices) {
    struct CompressingSource final : FrameSource {
        std::vector<CompressionStep> steps;
        std::vector<bool> compressCalls;
        std::expected<FrameCapture, RenderError> capture(FrameSnapshot&, RendererImages&) override {
            return FrameCapture{};
        }
        // Plays back a scripted list of steps, one for each call, and records whether the call was
        // to compress or only to look. The list must hold a step for each call, as front() on an
        // empty vector is undefined.
        CompressionStep compressionStep(std::optional<std::uint64_t>&, bool compress) override {
            compressCalls.push_back(compress);
            const CompressionStep s = steps.front();
            steps.erase(steps.begin());
            return s;
        }
    };
    RendererFixture f;
    CompressingSource source;
    RendererThread thread(f.renderer, f.queue, source, nullptr);
    source.steps = {CompressionStep::changed};
    // drain() only looks for a change, with compress false, and arms the timer; the work itself is
    // left to the ticks, which pass true. That gives one false and three true in the calls
    // recorded below.
    thread.drain();
    EXPECT_TRUE(thread.compressionTimerActive()) << "a new generation arms the timer";
    source.steps = {CompressionStep::more, CompressionStep::busy, CompressionStep::done};
    thread.compressionTick();
    EXPECT_TRUE(thread.compressionTimerActive()) << "more work: again soon";
    thread.compressionTick();
    EXPECT_TRUE(thread.compressionTimerActive()) << "a held mutex: again later";
    thread.compressionTick();
    EXPECT_EQ(source.compressCalls, (std::vector<bool>{false, true, true, true}));
    thread.compression = false;
    source.steps = {CompressionStep::changed};
    thread.drain();
    EXPECT_EQ(source.steps.size(), 1u) << "with compression off nothing is asked";
}

TEST_F(RendererThreadGpu, FramesAreDrawnOnlyWhenWhatTheyShowChanges) {
    RendererFixture f;
    f.renderer.attachGpu(std::move(backend));
    int frames = 0;
    f.renderer.host.present = [&](FrameRef) { ++frames; };
    std::vector<std::array<std::uint64_t, 3>> bars;
    f.renderer.host.scrollbar = [&](const std::array<std::uint64_t, 3>& bar) {
        bars.push_back(bar);
        return true;
    };
    bool blinkVisible = true;
    // One turn of the frame loop on this thread. collect(true) brings in the finished frame before
    // the count is read, and the dirty marks are cleared so that a row changed in one case does
    // not cause a redraw in the next.
    const auto update = [&] {
        ASSERT_TRUE(f.renderer.updateFrame(f.source, blinkVisible));
        ASSERT_TRUE(f.renderer.renderNow(false));
        f.renderer.gpu()->collect(true);
        for (auto& row : f.source.next.rowList) row.dirty = false;
    };
    update();
    ASSERT_EQ(frames, 1);
    struct Case {
        const char* name;
        std::function<void()> change;
        int frames;
    };
    // The cases run in order on one renderer and each starts from the state the last one left. The
    // cursor that starts to blink is in its hidden phase only because an earlier case set
    // blinkVisible to false, so they cannot be reordered freely.
    const Case cases[] = {
        {"nothing changed", [] {}, 0},
        {"a steady cursor's blink phase", [&] { blinkVisible = false; }, 0},
        {"a new scrollbar position alone",
         [&] {
             f.source.result.scrollbar = {100, 40, 2};
         },
         0},
        {"a changed row",
         [&] {
             putText(f.source.next, 0, 1, "x");
             f.source.next.rowList[1].dirty = true;
         },
         1},
        {"the cursor starts to blink in its hidden phase", [&] { f.source.next.cursor.blinking = true; }, 1},
        {"the next blink phase", [&] { blinkVisible = true; }, 1},
        {"focus lost: a hollow cursor that does not blink", [&] { f.renderer.setFocused(false); }, 1},
        {"another blink phase while unfocused", [&] { blinkVisible = false; }, 0},
        {"a new background colour",
         [&] {
             f.source.next.background = RGB{1, 2, 3};
         },
         1},
        {"a new size",
         [&] {
             f.renderer.setSize(RendererSize{48, 32, 8, 16, 0, 0, 0, 0});
         },
         1},
        {"new padding in a frame of the same size",
         [&] {
             f.renderer.setSize(RendererSize{48, 32, 8, 16, 2, 2, 2, 2});
         },
         1},
    };
    for (const Case& c : cases) {
        const int before = frames;
        c.change();
        update();
        EXPECT_EQ(frames - before, c.frames) << c.name;
    }
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back(), (std::array<std::uint64_t, 3>{100, 40, 2}));
    EXPECT_EQ(bars.size(), 1u) << "an unchanged scrollbar is not sent again";
}

// The host's own draw (any thread but the renderer's) hands on the newest finished frame and
// never waits for the draw mutex, which a frame being drawn holds.
TEST_F(RendererThreadGpu, TheHostsDrawNeverWaitsForAFrameBeingDrawn) {
    RendererFixture f;
    f.renderer.attachGpu(std::move(backend));
    std::vector<FrameRef> presented;
    std::mutex presentedMutex;
    f.renderer.host.present = [&](FrameRef frame) {
        std::lock_guard lock(presentedMutex);
        presented.push_back(std::move(frame));
    };
    ASSERT_TRUE(f.renderer.updateFrame(f.source, true));
    ASSERT_TRUE(f.renderer.renderNow(true));
    // Held from here to the end of the test. If the host's renderNow waited for this mutex, join()
    // would never return, so a regression shows as a hang and not as a failed check.
    std::lock_guard drawing(f.renderer.drawMutex());  // a frame under way
    std::thread host([&] { EXPECT_TRUE(f.renderer.renderNow(true)); });
    host.join();
    std::lock_guard lock(presentedMutex);
    ASSERT_EQ(presented.size(), 2u);
    EXPECT_EQ(presented[1], presented[0]) << "the newest finished frame again";
}

// Each partial frame (scissored draw, partial read-back, pooled buffer brought up to date)
// must equal a whole draw of the same cells, a blink or a typed character must draw only
// around the cells it changed, and the pooled buffer (two frames back here) takes over from
// the frame before only what that frame redrew.
TEST_F(RendererThreadGpu, PartialFramesMatchWholeDrawsAndDrawOnlyWhatChanged) {
    auto referenceDevice = GpuDevice::create();
    ASSERT_TRUE(referenceDevice);
    // The reference has a device of its own, so its draws stay apart from the state of the backend
    // under test. Each device must be made current before its backend is used.
    auto reference = std::make_unique<GpuBackend>(std::move(*referenceDevice));
    // Kept because backend is moved into the renderer below, which owns it from then on.
    GpuBackend* gpu = backend.get();
    auto grid = std::make_shared<FakeGrid>(8, 16);
    grid->tallGlyphs = {'T'};
    auto config = std::make_shared<RendererConfig>();
    config->windowPaddingColor = 1;  // edge rows may colour the padding
    // 10 x 4 cells with 4 px of padding all round.
    Renderer renderer{grid, config, RendererSize{88, 72, 8, 16, 4, 4, 4, 4}};
    renderer.attachGpu(std::move(backend));
    FakeSource source;
    source.next = blankSnapshot(10, 4);
    source.next.cursor.blinking = true;
    FrameRef last;
    renderer.host.present = [&](FrameRef frame) { last = std::move(frame); };
    bool blinkVisible = true;
    const auto update = [&] {
        // wholeDraw leaves the reference's context current, so this one has to be made current
        // again first.
        gpu->device().makeCurrent();
        ASSERT_TRUE(renderer.updateFrame(source, blinkVisible));
        ASSERT_TRUE(renderer.renderNow(false));
        gpu->collect(true);
        for (auto& row : source.next.rowList) row.dirty = false;
    };
    // Draws the renderer's present state from nothing with the reference. It works on copies of
    // the uniforms and cells, so the renderer's next partial frame starts from its own, untouched.
    const auto wholeDraw = [&] {
        reference->device().makeCurrent();
        Uniforms uniforms = renderer.uniforms();
        RendererCells cells = renderer.cells();
        RendererImages images;
        std::optional<RendererImage> background;
        FrameInputs in{&uniforms, &cells, &images, &background, {}, 0, grid.get(), 88, 72};
        FrameRef frame;
        reference->present = [&](FrameRef f) { frame = std::move(f); };
        EXPECT_TRUE(reference->draw(in, true));
        return frame;
    };
    const auto firstDifference = [](const Frame& a, const Frame& b) -> std::string {
        if (a.width != b.width || a.height != b.height) return "the sizes differ";
        for (std::uint32_t y = 0; y < a.height; ++y)
            for (std::uint32_t x = 0; x < a.width; ++x)
                if (std::memcmp(a.at(x, y), b.at(x, y), 4) != 0)
                    return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
        return {};
    };
    const auto mark = [&](std::uint16_t y) { source.next.rowList[y].dirty = true; };
    Style red, blue;
    red.bg_color = Color::rgb(200, 0, 0);
    blue.bg_color = Color::rgb(0, 0, 200);

    update();
    ASSERT_TRUE(last);
    struct Case {
        const char* name;
        std::function<void()> change;
        std::int32_t widest, tallest;  // bounds of each rectangle drawn; 0: the whole frame
    };
    // The cursor's bounds are its 8 x 16 cell with one pixel on each side, 10 x 18. A changed row
    // may take the full width of 88 and 24 pixels of height, 8 more than the row; a glyph reaching
    // into the row above adds 16, giving 40. 88 x 72 is the whole frame, so that case leans on the
    // other checks alone. The cases build on one another and keep their order.
    const Case cases[] = {
        {"the cursor blinks off", [&] { blinkVisible = false; }, 10, 18},
        {"and on again", [&] { blinkVisible = true; }, 10, 18},
        {"a character typed, the cursor moved on",
         [&] {
             putText(source.next, 0, 0, "a");
             source.next.cursor.viewportX = 1;
             mark(0);
         },
         88, 24},
        {"a glyph that reaches into the row above",
         [&] {
             putText(source.next, 4, 2, "T");
             mark(2);
         },
         88, 40},
        {"that glyph erased",
         [&] {
             putText(source.next, 4, 2, " ");
             mark(2);
         },
         88, 40},
        {"the cursor jumps rows",
         [&] {
             source.next.cursor.viewportX = 6;
             source.next.cursor.viewportY = 3;
         },
         88, 72},
        {"the bottom row takes a colour that fills the padding below",
         [&] {
             // Row 3 is the bottom one. Its colour reaches the padding, which lies outside the
             // cells, so the whole frame is expected. The change from red to blue in the next case
             // is not allowed that and must stay within 24 pixels of height.
             for (auto& style : source.next.rowList[3].styles) style = red;
             mark(3);
         },
         0, 0},
        {"and changes it: the padding follows",
         [&] {
             for (auto& style : source.next.rowList[3].styles) style = blue;
             mark(3);
         },
         88, 24},
        {"the top row changes",
         [&] {
             putText(source.next, 2, 0, "zz");
             mark(0);
         },
         88, 24},
        {"the top row changes while the cursor moves on the bottom row: nothing between is drawn",
         [&] {
             // Rows 0 and 3 change together. The limit of 24 pixels holds for each rectangle, so a
             // single one joining both rows would fail.
             putText(source.next, 5, 0, "q");
             mark(0);
             source.next.cursor.viewportX = 2;
         },
         88, 24},
    };
    FrameRegion redrawnBefore = gpu->lastDrawn();
    for (const Case& c : cases) {
        // This reference keeps the old frame alive, so comparing the pointers cannot mistake a
        // reused buffer for it, and its serial can still be read below.
        const FrameRef before = last;
        const std::uint64_t carriedBefore = gpu->copyCounts().carriedBytes;
        c.change();
        update();
        ASSERT_NE(last, before) << c.name << ": no frame";
        const FrameRegion drawn = gpu->lastDrawn();
        const std::uint64_t carried = gpu->copyCounts().carriedBytes - carriedBefore;
        if (c.widest == 0) {
            EXPECT_TRUE(drawn.covers(88, 72)) << c.name;
            EXPECT_EQ(carried, 0u) << c.name << ": a whole frame takes nothing over";
        } else {
            for (const FrameRect& r : drawn) {
                EXPECT_LE(r.width(), c.widest) << c.name;
                EXPECT_LE(r.height(), c.tallest) << c.name;
            }
            // The buffer is two frames old, so it lacks just what the frame before redrew, at 4
            // bytes a pixel. After the case that draws all 88 x 72 pixels, the next one takes over
            // 6336 * 4 = 25344 bytes.
            EXPECT_EQ(carried, redrawnBefore.area() * 4) << c.name << ": bytes taken over from the frame before";
        }
        redrawnBefore = drawn;
        EXPECT_EQ(last->changedSince(before->serial), std::optional(drawn)) << c.name;
        const FrameRef whole = wholeDraw();
        ASSERT_TRUE(whole);
        EXPECT_EQ(firstDifference(*last, *whole), "") << c.name << ": the partial frame differs from a whole draw";
    }
    EXPECT_EQ(last->changedSince(12345678), std::nullopt) << "an unknown frame: anything may differ";
    // Each backend is destroyed with its own context current: the reference here, and the
    // renderer's as the renderer goes out of scope after the last line.
    reference->device().makeCurrent();
    reference.reset();
    gpu->device().makeCurrent();
}

TEST(RendererThread, WithoutAGpuTheHostHearsOfItAndStillGetsTheScrollbar) {
    testsupport::LogCapture logs;
    RendererFixture f;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<bool> health;
    std::string reason;
    std::optional<std::array<std::uint64_t, 3>> bar;
    f.renderer.host.health = [&](bool healthy, std::string_view why) {
        std::lock_guard lock(mutex);
        health.push_back(healthy);
        reason = why;
        cv.notify_all();
    };
    f.renderer.host.scrollbar = [&](const std::array<std::uint64_t, 3>& b) {
        std::lock_guard lock(mutex);
        bar = b;
        cv.notify_all();
        return true;
    };
    f.source.result.scrollbar = {100, 76, 24};
    const std::string eglSaid = "eglInitialize failed: EGL_NOT_INITIALIZED (0x3001)";
    RendererThread thread(f.renderer, f.queue, f.source,
                          [&]() -> RendererThread::GpuFactory::result_type { return std::unexpected(eglSaid); });
    ASSERT_TRUE(thread.start());
    {
        std::unique_lock lock(mutex);
        // Waits for both reports, so the test does not depend on which comes first. The time limit
        // keeps a thread that never reports from hanging it.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !health.empty() && bar; }));
    }
    // Once the thread has stopped nothing writes health, reason or bar, so they are read below
    // without the mutex.
    thread.stop();
    EXPECT_EQ(health, std::vector<bool>{false});
    EXPECT_EQ(reason, eglSaid) << "the host hears the renderer's own reason";
    EXPECT_NE(logs.stderrText().find("no GPU; frames are not drawn reason=" + eglSaid), std::string::npos);
    EXPECT_EQ(*bar, (std::array<std::uint64_t, 3>{100, 76, 24}));
}
