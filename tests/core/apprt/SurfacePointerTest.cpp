#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SurfaceFixture.h"
#include "apprt/SurfaceLimits.h"

namespace quorrel::apprt::testing {
namespace {

// Each call is a second after the last: no two presses continue a click series.
std::uint64_t pointerTestNs = 0;
std::uint64_t pointerTestClock() { return pointerTestNs += 1'000'000'000; }

struct PointerSurface : SurfaceFixture {
    explicit PointerSurface(const std::string& config = "")
        : SurfaceFixture("window-padding-x = 0\nwindow-padding-y = 0\n" + config) {
        savedClock = monotonicNs;
        monotonicNs = pointerTestClock;
        size = quorrel_surface_size(surface);
    }
    ~PointerSurface() { monotonicNs = savedClock; }

    // x in cells (fractions are the position inside the cell), y in rows.
    void move(double column, double row = 0.1, int mods = QUORREL_MODS_NONE) {
        quorrel_surface_mouse_pos(surface, column * size.cell_width_px, row * size.cell_height_px,
                                  quorrel_input_mods_e(mods));
    }
    void button(bool press, int mods = QUORREL_MODS_NONE) {
        quorrel_surface_mouse_button(surface, press ? QUORREL_MOUSE_PRESS : QUORREL_MOUSE_RELEASE, QUORREL_MOUSE_LEFT,
                                     quorrel_input_mods_e(mods));
    }
    void drag(double from, double to, double row = 0.1) {
        move(from, row);
        button(true);
        move(to, row);
        button(false);
    }
    std::string selection() {
        quorrel_text_s t{};
        if (!quorrel_surface_read_selection(surface, &t)) return "<none>";
        std::string out(t.text, t.text_len);
        quorrel_surface_free_text(surface, &t);
        return out;
    }

    std::uint64_t (*savedClock)() = nullptr;
    quorrel_surface_size_s size{};
};

TEST(SurfacePointer, ACellCountsOnceTheDragPassedMostOfIt) {
    struct Case {
        double from, to;
        std::string selected;
    };
    const Case cases[] = {
        {2.2, 2.7, "c"},       // within the pressed cell, past the threshold
        {2.2, 2.5, "<none>"},  // not far enough
        {2.8, 5.7, "def"},     // pressed past the threshold: the pressed cell is left out
        {2.2, 5.3, "cde"},     // the cell under the pointer is not reached
        {2.8, 0.2, "abc"},     // leftwards from past the threshold keeps the pressed cell
        {2.2, 0.2, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        PointerSurface f;
        f.feed("abcdefghij");
        f.drag(c.from, c.to);
        EXPECT_EQ(f.selection(), c.selected);
    }
}

TEST(SurfacePointer, DraggingAfterADoubleClickSelectsWholeWordsAndShiftClickExtends) {
    PointerSurface f;
    f.feed("hello big world");
    monotonicNs = [] { return pointerTestNs += 1'000'000; };  // presses 1 ms apart
    f.move(1.5);
    f.button(true);
    f.button(false);
    f.button(true);
    f.move(12.5);
    EXPECT_EQ(f.selection(), "hello big world");
    f.move(7.5);
    EXPECT_EQ(f.selection(), "hello big");
    f.button(false);

    // A plain drag, then a shift-click well after it extends that selection.
    monotonicNs = pointerTestClock;
    f.drag(0.2, 3.7);
    EXPECT_EQ(f.selection(), "hell");
    f.move(8.7, 0.1, QUORREL_MODS_SHIFT);
    f.button(true, QUORREL_MODS_SHIFT);
    EXPECT_EQ(f.selection(), "hello big");
    f.button(false, QUORREL_MODS_SHIFT);
}

TEST(SurfacePointer, DraggingPastTheTopEdgeScrollsTheSelectionIntoHistory) {
    PointerSurface f;
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + "\r\n";
    f.feed(lines);
    // Five rows above the first one on screen.
    const std::string target = "line " + std::to_string(100 - f.size.rows - 4) + "\n";
    f.move(1.8, 3.5);
    f.button(true);
    f.move(0.2, 0.0);  // the top pixel row
    // The io thread's ticks arrive through the mailbox; each scrolls one row.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (f.selection().find(target) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::unique_lock lock(f.host.mutex);
        f.host.changed.wait_for(lock, std::chrono::milliseconds(100));
        lock.unlock();
        quorrel_app_tick(f.app);
    }
    EXPECT_THAT(f.selection(), ::testing::HasSubstr(target));
    f.button(false);
    quorrel_app_tick(f.app);
    const std::string kept = f.selection();
    EXPECT_EQ(kept.substr(kept.size() - 2), "li");  // still ends where the press was
}

TEST(SurfacePointer, AClickSeriesKeepsOnePinThatFollowsItsRow) {
    PointerSurface f("scrollback-limit = 0\n");
    f.feed("start here\r\n");
    f.drag(0.2, 3.7);
    const std::size_t held = f.core().trackedPinCount();
    for (int i = 0; i < 4; ++i) f.drag(0.2, 3.7);
    EXPECT_EQ(f.core().trackedPinCount(), held) << "each new series gives the last one's pin back";

    f.move(1.5, 0.1);
    f.button(true);
    // Output that pushes the pressed row out of a history that keeps nothing.
    std::string lines;
    for (int i = 0; i < 4000; ++i) lines += "filler " + std::to_string(i) + "\r\n";
    f.feed(lines);
    f.move(6.5, 2.1);
    // The pressed row was dropped: the start moved to the top-left of what is left.
    EXPECT_THAT(f.selection(), ::testing::StartsWith("filler "));
    f.button(false);

    f.feed("\x1b[Hnew start");
    f.drag(0.2, 2.7);
    EXPECT_EQ(f.selection(), "new");
    EXPECT_EQ(f.core().trackedPinCount(), held);
}

TEST(SurfacePointer, ADragWhoseStartWasTrimmedFromHistoryEnds) {
    PointerSurface f("scrollback-limit = 10000\n");
    f.feed("start here\r\n");
    f.move(1.5, 0.1);
    f.button(true);
    std::string lines;
    for (int i = 0; i < 20000; ++i) lines += "filler " + std::to_string(i) + "\r\n";
    f.feed(lines);
    f.move(6.5, 2.1);
    EXPECT_EQ(f.selection(), "<none>");
    f.button(false);
}

TEST(SurfacePointer, HoveringALinkTellsTheHostWhatItWouldOpen) {
    struct Case {
        std::string previews;
        bool osc8;
        bool preview;
    };
    const Case cases[] = {
        {"true", false, true}, {"osc8", false, false}, {"false", false, false},
        {"true", true, true},  {"osc8", true, true},   {"false", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previews + (c.osc8 ? " osc8" : " text"));
        PointerSurface f("link-previews = " + c.previews + "\n");
        f.feed(c.osc8 ? "see \x1b]8;;https://example.com/o\x1b\\here\x1b]8;;\x1b\\ ok" : "see https://example.com/t x");
        const std::string url = c.osc8 ? "https://example.com/o" : "https://example.com/t";
        f.host.actions.clear();
        f.move(5.5, 0.1, QUORREL_MODS_SUPER);
        const HostAction* shape = f.host.last(QUORREL_ACTION_MOUSE_SHAPE);
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->payload.u32, std::uint32_t(MouseShape::pointer));
        const HostAction* over = f.host.last(QUORREL_ACTION_MOUSE_OVER_LINK);
        ASSERT_EQ(over != nullptr, c.preview);
        if (over) {
            EXPECT_EQ(over->payload.mouse_over_link.len, url.size());
        }
        // Off the link, and out of the view: the link is gone again.
        f.host.actions.clear();
        f.move(1.5, 0.1, QUORREL_MODS_SUPER);
        ASSERT_NE(f.host.last(QUORREL_ACTION_MOUSE_OVER_LINK), nullptr);
        EXPECT_EQ(f.host.last(QUORREL_ACTION_MOUSE_OVER_LINK)->payload.mouse_over_link.len, 0u);
        EXPECT_NE(f.host.last(QUORREL_ACTION_MOUSE_SHAPE)->payload.u32, std::uint32_t(MouseShape::pointer));
        f.move(5.5, 0.1, QUORREL_MODS_SUPER);
        f.host.actions.clear();
        quorrel_surface_mouse_pos(f.surface, -1, -1, QUORREL_MODS_NONE);
        ASSERT_NE(f.host.last(QUORREL_ACTION_MOUSE_OVER_LINK), nullptr);
    }
}

TEST(SurfacePointer, AClickInThePromptMovesTheShellsCursorThere) {
    struct Case {
        std::string mark;
        double column;
        std::string sent;
    };
    const Case cases[] = {
        {"cl=line", 3.5, "\x1b[D\x1b[D\x1b[D\x1b[D"},
        {"click_events=1", 3.5, "\x1b[<0;4;1M"},
        {"", 3.5, ""},  // the shell did not ask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        PointerSurface f;
        f.feed("\x1b]133;A;" + c.mark + "\x07$ \x1b]133;B\x07hello");
        (void)f.takeSent();
        f.move(c.column);
        f.button(true);
        f.button(false);
        EXPECT_EQ(f.takeSent(), c.sent);
    }
}

}  // namespace
}  // namespace quorrel::apprt::testing
