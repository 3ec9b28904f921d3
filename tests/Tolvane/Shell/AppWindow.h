#pragma once

// The whole application's window, launched over the mock fixtures, with keys sent through it.

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>
#include <string>

#include "Tolvane/Shell/AppTestSupport.h"
#include "Tolvane/Shell/MainWindow.h"

namespace tolvane::testing {

// The application's window over the mock fixtures, launched, with the key router installed; keys
// arrive as the platform delivers them: to the window, which asks the shortcuts of its focused
// widget first and then hands the key to an open menu, if any.
struct AppWindow : AppFixture {
    MainWindow& main;

    AppWindow() : main(app->window()) {
        main.show();
        QApplication::setActiveWindow(&main);
        launchWithFrames();
        settle();
    }
    void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(main.windowHandle(), Qt::Key(key), mods);
        settle();
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(main.windowHandle(), *c);
        settle();
    }
    bool focus(QWidget* target) {
        target->setFocus(Qt::TabFocusReason);
        settle();
        return QApplication::focusWidget() == target;
    }
    void select(const std::string& key) {
        shell.activate(key, app->store(), false);
        settle();
    }
    // The visible widget of that class and object name, if any.
    template <class W>
    W* find(const QString& name) const {
        for (W* w : main.findChildren<W*>(name)) {
            if (w->isVisible()) return w;
        }
        return nullptr;
    }
};

}  // namespace tolvane::testing
