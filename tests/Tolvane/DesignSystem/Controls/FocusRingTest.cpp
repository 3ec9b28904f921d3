#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "ControlsFixture.h"
#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/DesignSystem/Controls/TButton.h"

namespace tolvane {

using namespace tolvane::testing;
using enum P::TokenName;

namespace {

class FocusRingTest : public ControlsTest {};

// A window with one button inside a nested container, so that the ring crosses the
// container's edges.
struct Window {
    QWidget window;
    QWidget* container;
    TButton* button;
    Window() {
        window.resize(200, 100);
        window.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::black);
        window.setPalette(pal);
        container = new QWidget(&window);
        container->setGeometry(40, 30, 100, 40);
        button = new TButton("Save", {}, {}, container);
        button->setGeometry(0, 6, 100, 28);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    // A pixel of the accent band, 3 pt left of the button's left edge.
    QColor band() { return window.grab().toImage().pixelColor(40 - 3, 30 + 6 + 14); }
};

}  // namespace

TEST_F(FocusRingTest, ShowsOnlyWhileFocusMovesByKeyboard) {
    TFocusTracker::install();
    Window w;
    w.button->setFocus();
    EXPECT_FALSE(w.button->ringShown());
    EXPECT_COLOR(w.band(), Qt::black);

    QTest::keyClick(&w.window, Qt::Key_Tab);
    w.button->setFocus();
    EXPECT_TRUE(TFocus::shared().viaKeyboard());
    EXPECT_TRUE(w.button->ringShown());
    EXPECT_COLOR(w.band(), tc(accent));  // outside the container's bounds, not clipped

    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_FALSE(TFocus::shared().viaKeyboard());
    EXPECT_COLOR(w.band(), Qt::black);
}

TEST_F(FocusRingTest, ForcedFocusLookShowsWithoutFocus) {
    Window w;
    EXPECT_FALSE(w.button->ringShown());
    setTPreviewState(w.container, TPreviewState::focus);
    EXPECT_TRUE(w.button->ringShown());
    EXPECT_COLOR(w.band(), tc(accent));
    // The ring follows when a container moves the control.
    w.container->move(60, 30);
    EXPECT_COLOR(w.window.grab().toImage().pixelColor(60 - 3, 30 + 6 + 14), tc(accent));
}

TEST_F(FocusRingTest, OutlineAndHairlineWidths) {
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    paintStroked(p, QRectF(0, 0, 20, 20), 0, Qt::white);
    p.end();
    // Offscreen screens have scale 1: one device pixel is 1 pt, inside the bounds.
    EXPECT_EQ(devicePixel(), 1.0);
    EXPECT_COLOR(img.pixelColor(10, 0), Qt::white);
    EXPECT_COLOR(img.pixelColor(10, 1), Qt::black);
}

}  // namespace tolvane
