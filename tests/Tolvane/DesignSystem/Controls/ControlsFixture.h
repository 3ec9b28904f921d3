#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "Tolvane/DesignSystem/ColorLookup.h"
#include "Tolvane/DesignSystem/Controls/ControlEnvironment.h"
#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Controls/TMenu.h"
#include "Tolvane/DesignSystem/ZoomState.h"

namespace tolvane::testing {

// Every control test: preview mode (nothing is written to the user's defaults), zoom 0,
// end states instead of animations, pointer mode, normal contrast.
class ControlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("TOLVANE_PREVIEW", "1");
        qunsetenv("TOLVANE_PREVIEW_ZOOM");
    }
    void SetUp() override {
        ZoomState::shared().set(0);
        Motion::setInstant(true);
        Motion::setReduceMotion(false);
        TFocus::shared().setViaKeyboard(false);
        qunsetenv("TOLVANE_PREVIEW_CONTRAST");
    }
    void TearDown() override {
        ZoomState::shared().set(0);
        qunsetenv("TOLVANE_PREVIEW_CONTRAST");
        TFocus::shared().setViaKeyboard(false);
    }
};

inline QImage grabbed(QWidget& w) { return w.grab().toImage(); }

// Colours compared to the 8-bit rounding of grabs.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QColor tc(P::TokenName t) { return P::color(t); }

// A token colour laid over a background at an opacity, as the grab would show it.
inline QColor over(const QColor& top, const QColor& bottom, double opacity) {
    auto mix = [&](int t, int b) { return static_cast<int>(std::lround(b + (t - b) * opacity)); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// Sends a key press; true when the widget accepted it.
inline bool press(QWidget& w, Qt::Key key, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

// A menu item whose title is its id.
inline TMenuItem menuItem(QString id, std::function<void()> action = {}) {
    TMenuItem i;
    i.id = id;
    i.title = id;
    i.action = std::move(action);
    return i;
}

}  // namespace tolvane::testing

#define EXPECT_COLOR(actual, expected)                          \
    EXPECT_TRUE(::tolvane::testing::near((actual), (expected))) \
        << "got " << QColor(actual).name().toStdString() << " want " << QColor(expected).name().toStdString()
