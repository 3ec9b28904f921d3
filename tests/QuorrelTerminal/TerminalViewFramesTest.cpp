// How a terminal view takes its frames: only when the screen changed, as the core's own pixels,
// and with a clear message in place of a black pane when the renderer cannot draw.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSignalSpy>
#include <QWindow>
#include <functional>
#include <memory>
#include <utility>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalView.h"
#include "renderer/GpuDevice.h"

namespace quorrel::view {
namespace {

struct FedView : ::testing::Test {
    std::shared_ptr<InMemoryTerminalSession> session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    std::unique_ptr<TerminalView> view;

    void SetUp() override { open(nullptr); }

    // A view of a fresh session on `controller` (none: the default settings).
    void open(std::shared_ptr<TerminalController> controller) {
        view.reset();
        session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
        TerminalSurfaceOptions o;
        o.inMemorySession = session;
        view = std::make_unique<TerminalView>(o, std::move(controller));
        view->resize(320, 200);
        view->show();
        view->setFocus();
        ASSERT_NE(view->surface(), nullptr) << view->controller()->lastIssue().toStdString();
    }

    // Processes events until `done` holds, at most 30 s, waking on the view's frames.
    bool waitFor(const std::function<bool()>& done) {
        QSignalSpy frames(view.get(), &TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 30000) return false;
            frames.wait(50);
        }
        return true;
    }

    // The frame clock, when a test sets it by hand (`clockByHand`).
    std::int64_t now = 1'000'000'000;
    void clockByHand();

    // Frames that arrive within `ms` of event processing.
    int framesWithin(int ms) {
        QSignalSpy frames(view.get(), &TerminalView::frameReady);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return static_cast<int>(frames.count());
    }
};

TEST_F(FedView, AStaticScreenDrawsNothingAndItsFrameIsTheCoresOwnPixels) {
    session->receive(QByteArray("\x1b[2 qsteady screen"));  // a steady cursor: nothing blinks
    ASSERT_TRUE(waitFor([&] { return view->screenText().contains("steady screen") && !view->frame().isNull(); }));
    // Once the last frame of the change is in, a focused idle view draws nothing, not even on the
    // cursor's blink timer (600 ms), and holds no display link.
    ASSERT_TRUE(waitFor([&] { return framesWithin(300) == 0; }));
    EXPECT_EQ(framesWithin(1300), 0);
    EXPECT_FALSE(view->coordinator().hasDisplayLink());

    quorrel_frame_s core{};
    ASSERT_TRUE(quorrel_surface_frame(view->surface(), &core));
    EXPECT_EQ(view->frame().constBits(), core.pixels) << "the view copied the frame";
    const QImage held = TerminalView::sharedFrameImage(core, 2.0);
    EXPECT_EQ(held.constBits(), core.pixels);
    EXPECT_EQ(held.devicePixelRatio(), 2.0);

    session->receive(QByteArray(" and a change"));
    EXPECT_TRUE(waitFor([&] { return view->frame().constBits() != core.pixels; })) << "a change draws a new frame";
}

// Paint events the view receives, by the area they cover.
struct PaintRecorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// Shows `screen` and waits until its frames stopped; then feeds `change` and returns what the
// view painted until `shown` is on the screen in a new frame and the frames stopped again.
QRegion paintedByChange(FedView& t, const QByteArray& screen, const QByteArray& change, const QString& shown) {
    t.session->receive(screen);
    EXPECT_TRUE(t.waitFor([&] { return !t.view->screenText().trimmed().isEmpty() && !t.view->frame().isNull(); }));
    EXPECT_TRUE(t.waitFor([&] { return t.framesWithin(300) == 0; }));
    PaintRecorder recorder;
    t.view->installEventFilter(&recorder);
    const QImage before = t.view->frame();
    t.session->receive(change);
    EXPECT_TRUE(t.waitFor(
        [&] { return t.view->screenText().contains(shown) && t.view->frame().constBits() != before.constBits(); }));
    t.framesWithin(200);
    t.view->removeEventFilter(&recorder);
    return recorder.painted;
}

TEST_F(FedView, ATypedCharacterRepaintsItsRowNotThePane) {
    const QRegion painted = paintedByChange(*this, "\x1b[2 q$ ", "x", "$ x");
    const QRect area = painted.boundingRect();
    ASSERT_FALSE(area.isEmpty()) << "the change was never painted";
    EXPECT_LT(area.height(), view->height() / 4) << "the whole pane was painted again";
    // Whatever was painted shows the new frame: the pixels it took are the frame's own.
    const QImage shown = view->grab(area).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = view->frame().copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, expected);
}

// A change at the top and at the bottom of the screen repaints those rows, not the rows between:
// a frame's changed area is one rectangle, so the view narrows it to the rows that differ.
TEST_F(FedView, AChangeAtTheTopAndTheBottomRepaintsTwoBands) {
    // No cursor: only the written rows change.
    const QRegion painted = paintedByChange(*this, "\x1b[?25l$ ", "\x1b[1;1HA\x1b[999;1HZ", "Z");
    const QRect area = painted.boundingRect();
    ASSERT_GT(area.height(), view->height() / 2) << "both changed rows were painted";
    EXPECT_GE(painted.rectCount(), 2);
    EXPECT_FALSE(painted.contains(QPoint(area.center().x(), view->height() / 2)))
        << "the rows between the two changes were painted again";
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage expected = view->frame().copy(view->rect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, expected) << "the view does not show the newest frame";
}

// The pixels of the core's newest frame; they stay the frame's while a copy of it is held.
const void* newestCorePixels(const TerminalView& view) {
    quorrel_frame_s f{};
    if (!view.surface() || !quorrel_surface_frame(view.surface(), &f)) return nullptr;
    const void* pixels = f.pixels;
    quorrel_frame_free(&f);
    return pixels;
}

// The view's clock is `now`, moved by hand; a prompt is shown and its frames are all in.
void FedView::clockByHand() {
    view->frameClock = [this] { return now; };
    session->receive(QByteArray("\x1b[2 q$ "));
    ASSERT_TRUE(waitFor([&] { return view->screenText().contains("$") && !view->frame().isNull(); }));
    now += 10 * TerminalView::frameIntervalNs;
    ASSERT_TRUE(waitFor([&] { return view->frame().constBits() == newestCorePixels(*view); }));
}

// Output at any rate costs the UI thread at most one frame per interval: frames the core draws
// meanwhile are not taken one by one, and the one taken when the interval ends is the newest.
TEST_F(FedView, FramesAreTakenAtMostOncePerIntervalAndTheNewestWhenTheyAre) {
    ASSERT_NO_FATAL_FAILURE(clockByHand());

    const QImage before = view->frame();
    session->receive(QByteArray("a"));
    ASSERT_TRUE(waitFor([&] { return view->frame().constBits() != before.constBits(); }))
        << "the first frame after a quiet interval waits for nothing";
    const QImage taken = view->frame();
    QString typed = QStringLiteral("a");
    for (const char* more : {"b", "c"}) {
        session->receive(QByteArray(more));
        typed += QLatin1String(more);
        ASSERT_TRUE(waitFor(
            [&] { return view->screenText().contains(typed) && newestCorePixels(*view) != taken.constBits(); }));
    }
    framesWithin(200);
    EXPECT_EQ(view->frame().constBits(), taken.constBits()) << "a frame was taken before the interval ended";

    now += TerminalView::frameIntervalNs;
    ASSERT_TRUE(waitFor([&] { return view->frame().constBits() != taken.constBits(); }))
        << "the frame waiting for the interval was never taken";
    framesWithin(200);
    EXPECT_EQ(view->frame().constBits(), newestCorePixels(*view));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, view->frame().copy(view->rect()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// A frame that answers the user's input is taken at once, however recently the last one was;
// once the answer's time is over, output is paced again.
TEST_F(FedView, FramesAnsweringAKeyAreNotPacedAndOutputAfterThemIs) {
    ASSERT_NO_FATAL_FAILURE(clockByHand());
    // Whether the view takes the frame that shows `shown`, which came after `before`.
    const auto takes = [&](const QImage& before, const QString& shown) {
        return waitFor([&] {
            return view->screenText().contains(shown) && newestCorePixels(*view) != before.constBits() &&
                   view->frame().constBits() == newestCorePixels(*view);
        });
    };
    QString typed;
    for (const auto& [key, echo] : {std::pair{Qt::Key_A, "a"}, {Qt::Key_B, "b"}, {Qt::Key_C, "c"}}) {
        const QImage before = view->frame();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(echo));
        QCoreApplication::sendEvent(view.get(), &press);
        session->receive(QByteArray(echo));  // the program's echo
        typed += QLatin1String(echo);
        EXPECT_TRUE(takes(before, typed)) << echo << ": the echo waited for the pace";
    }

    now += TerminalView::inputAnswerNs;
    const QImage quiet = view->frame();
    session->receive(QByteArray("d"));
    ASSERT_TRUE(takes(quiet, QStringLiteral("abcd"))) << "the first output after a quiet interval waits for nothing";
    const QImage taken = view->frame();
    session->receive(QByteArray("e"));
    ASSERT_TRUE(
        waitFor([&] { return view->screenText().contains("abcde") && newestCorePixels(*view) != taken.constBits(); }));
    framesWithin(200);
    EXPECT_EQ(view->frame().constBits(), taken.constBits()) << "output after the answer was not paced";
}

// A view that is not shown holds no frame, nor does its surface, nor anything of the GPU; shown
// again, it takes a new one, with what came meanwhile, and paints it whole.
TEST_F(FedView, AHiddenViewHoldsNoFrameAndTakesANewOneWhenShownAgain) {
    session->receive(QByteArray("\x1b[2 qshown again"));
    ASSERT_TRUE(waitFor([&] { return view->screenText().contains("shown again") && !view->frame().isNull(); }));
    ASSERT_GT(quorrel::GpuDevice::liveCount(), 0u);
    view->hide();
    EXPECT_TRUE(view->frame().isNull());
    EXPECT_EQ(newestCorePixels(*view), nullptr) << "the surface kept a frame nobody shows";
    EXPECT_TRUE(waitFor([] { return quorrel::GpuDevice::liveCount() == 0; })) << "the GPU stayed while hidden";
    session->receive(QByteArray(" and on"));
    framesWithin(200);
    EXPECT_EQ(newestCorePixels(*view), nullptr) << "the renderer handed over a frame while hidden";
    view->show();
    ASSERT_TRUE(waitFor([&] { return !view->frame().isNull() && view->screenText().contains("again and on"); }))
        << "no frame once shown again";
    EXPECT_GT(quorrel::GpuDevice::liveCount(), 0u);
    EXPECT_EQ(view->frame().constBits(), newestCorePixels(*view));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown, view->frame().copy(view->rect()).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// With `window-vsync` a new frame waits for the window's next update; without it the frame is
// painted at once, before the view announces it.
TEST_F(FedView, WindowVsyncDecidesWhetherAFrameWaitsForTheNextUpdate) {
    for (const bool vsync : {true, false}) {
        SCOPED_TRACE(vsync ? "window-vsync = true" : "window-vsync = false");
        open(std::make_shared<TerminalController>(TerminalTheme::defaults(), [&](TerminalConfiguration::Builder& b) {
            b.withCustom("window-vsync", vsync ? "true" : "false");
        }));
        ASSERT_EQ(quorrel_surface_window_vsync(view->surface()), vsync);
        session->receive(QByteArray("\x1b[2 q$ "));
        ASSERT_TRUE(waitFor([&] { return view->screenText().contains("$") && !view->frame().isNull(); }));
        ASSERT_TRUE(waitFor([&] { return framesWithin(300) == 0; }));
        PaintRecorder recorder;
        view->installEventFilter(&recorder);
        QRegion paintedOnArrival;
        bool arrived = false;
        const auto watch = QObject::connect(view.get(), &TerminalView::frameReady, [&] {
            if (std::exchange(arrived, true)) return;
            paintedOnArrival = recorder.painted;
        });
        const QImage before = view->frame();
        session->receive(QByteArray("x"));
        ASSERT_TRUE(waitFor([&] { return view->frame().constBits() != before.constBits(); }));
        framesWithin(200);
        QObject::disconnect(watch);
        view->removeEventFilter(&recorder);
        ASSERT_FALSE(recorder.painted.isEmpty()) << "the change was never painted";
        EXPECT_EQ(paintedOnArrival.isEmpty(), vsync);
    }
}

// An opaque window's store is RGB32: the frame is copied into it as RGB32 over the same bytes,
// and the window shows the colours the ARGB32 paint gave (a premultiplied partly clear pixel
// included: the window never shows alpha). Another store takes the frame as it is.
TEST(OpaqueView, AnRgb32StoreTakesTheFramesBytesAndShowsTheSameColours) {
    QImage frame(8, 2, QImage::Format_ARGB32_Premultiplied);
    frame.fill(qRgba(10, 200, 30, 255));
    frame.setPixel(3, 1, qRgba(40, 20, 60, 128));
    QWindow window;
    window.resize(8, 2);
    QBackingStore store(&window);
    store.resize(QSize(8, 2));
    store.beginPaint(QRegion(0, 0, 8, 2));
    auto* target = dynamic_cast<QImage*>(store.paintDevice());
    ASSERT_NE(target, nullptr);
    const QImage view = TerminalView::opaqueView(frame, &store);
    store.endPaint();
    EXPECT_TRUE(TerminalView::opaqueView(frame, nullptr).isNull());
    if (target->format() != QImage::Format_RGB32) {
        EXPECT_TRUE(view.isNull());
        return;
    }
    ASSERT_EQ(view.format(), QImage::Format_RGB32);
    EXPECT_EQ(view.constBits(), frame.constBits());
    QImage painted(8, 2, QImage::Format_RGB32), viewed(8, 2, QImage::Format_RGB32);
    for (auto [into, from] : {std::pair<QImage*, const QImage*>{&painted, &frame}, {&viewed, &view}}) {
        into->fill(Qt::black);
        QPainter p(into);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(0, 0), *from);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(painted.pixel(x, y) & 0xFFFFFF, viewed.pixel(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(FedView, ARendererThatCannotDrawIsExplainedInThePane) {
    const std::string glSaid = "OpenGL error GL_OUT_OF_MEMORY (0x0505)";
    const auto health = [&](std::uint32_t status) {
        quorrel_action_s a{};
        a.tag = QUORREL_ACTION_RENDERER_HEALTH;
        a.action.renderer_health.status = status;
        a.action.renderer_health.reason = status == 0 ? nullptr : glSaid.c_str();
        view->coordinator().bridge().handleAction(a);
    };
    const auto lightPixels = [&] {
        const QImage shot = view->grab().toImage();
        int light = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) light += qGray(shot.pixel(x, y)) > 160 ? 1 : 0;
        return light;
    };
    health(1);
    EXPECT_FALSE(view->rendererHealthy());
    EXPECT_EQ(view->rendererProblem().toStdString(), glSaid);
    EXPECT_GT(lightPixels(), 100) << "no message was drawn";
    health(0);
    EXPECT_TRUE(view->rendererHealthy());
    EXPECT_TRUE(view->rendererProblem().isEmpty());
}

}  // namespace
}  // namespace quorrel::view
