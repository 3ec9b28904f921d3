// The engine's reports reach the view's delegate: focus, attach and detach, and the grid, the
// full grid taking precedence over columns and rows.
#include <gtest/gtest.h>

#include "QuorrelTerminal/TerminalView.h"
#include "support/quorrel/HostFedReplies.h"

namespace quorrel::view {
namespace {

// One object takes both roles and writes to one list, so the order of focus reports relative to
// attach and detach can be checked as well.
struct LifecycleRecorder : TerminalSurfaceLifecycleDelegate, TerminalSurfaceFocusDelegate {
    std::vector<std::string> events;
    std::optional<TerminalSurface> attached;
    void terminalDidAttachSurface(const TerminalSurface& s) override {
        events.push_back("attach");
        attached = s;
    }
    void terminalDidDetachSurface() override { events.push_back("detach"); }
    void terminalDidChangeFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
};

// Takes both resize roles and counts them apart; the two methods share a name and differ only in
// their parameters, so the counters show which role was called.
struct GridRecorder : TerminalSurfaceGridResizeDelegate, TerminalSurfaceResizeDelegate {
    int grids = 0, columnsAndRows = 0;
    void terminalDidResize(const TerminalGridMetrics&) override { ++grids; }
    void terminalDidResize(std::uint16_t, std::uint16_t) override { ++columnsAndRows; }
};

struct ColumnsRecorder : TerminalSurfaceResizeDelegate {
    std::vector<std::pair<int, int>> sizes;
    void terminalDidResize(std::uint16_t columns, std::uint16_t rows) override { sizes.emplace_back(columns, rows); }
};

std::unique_ptr<TerminalView> delegateTestView(test_support::HostFedReplies& host, TerminalSurfaceViewDelegate& d) {
    TerminalSurfaceOptions o;
    o.inMemorySession = host.session;
    auto view = std::make_unique<TerminalView>(o);
    // The delegate is set before show so that the first attach and the first size reach it. The
    // view is given a plain pointer, which is why the tests declare the recorder before the view
    // and so destroy it after.
    view->setDelegate(&d);
    view->setFocusPolicy(Qt::NoFocus);  // focus comes only from the test
    view->resize(400, 200);
    view->show();
    return view;
}

TEST(SurfaceDelegates, AttachFocusAndDetachReachTheDelegateOncePerSurface) {
    test_support::HostFedReplies host;
    LifecycleRecorder recorder;
    auto view = delegateTestView(host, recorder);
    ASSERT_TRUE(recorder.attached);
    EXPECT_EQ(recorder.attached->surface(), view->surface());
    // Focus is driven through the coordinator rather than the window system, so the sequence does
    // not depend on which window is active.
    view->coordinator().setFocus(true);
    view->coordinator().setFocus(false);

    TerminalSurfaceOptions o = view->configuration();
    // The font size is among the options that need a new surface, which is what forces the detach
    // and second attach here.
    o.fontSize = 15;
    view->setConfiguration(o);  // a new surface: detach, then attach
    EXPECT_EQ(recorder.attached->surface(), view->surface());
    view->coordinator().tearDownSurface(view->controller());
    view->coordinator().tearDownSurface(view->controller());  // nothing live: no second detach
    // Two attaches and two detaches for two surfaces: the second pair comes from the new font size
    // and the first teardown, and the repeated teardown adds nothing.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"attach", "focus", "blur", "detach", "attach", "detach"}));

    view->hide();
    view->coordinator().setFocus(true);  // reported even without a surface
    EXPECT_EQ(recorder.events.back(), "focus");
}

TEST(SurfaceDelegates, TheFullGridWinsAndColumnsAndRowsAreTheFallback) {
    test_support::HostFedReplies host;
    GridRecorder both;
    auto view = delegateTestView(host, both);
    // Showing the view reports its size once; since the recorder accepts the full grid, the
    // columns and rows method is not called as well.
    EXPECT_EQ(both.grids, 1);
    EXPECT_EQ(both.columnsAndRows, 0);
    view->coordinator().performMetricsSync();  // unchanged: not reported again
    EXPECT_EQ(both.grids, 1);

    test_support::HostFedReplies other;
    ColumnsRecorder columns;
    auto second = delegateTestView(other, columns);
    ASSERT_EQ(columns.sizes.size(), 1u);
    // The expected size is read from the coordinator because the number of cells in a 400 by 200
    // view depends on the font's measurements.
    const auto grid = second->coordinator().lastMetrics()->grid;
    EXPECT_EQ(columns.sizes[0], (std::pair<int, int>{grid.columns, grid.rows}));
}

}  // namespace
}  // namespace quorrel::view
