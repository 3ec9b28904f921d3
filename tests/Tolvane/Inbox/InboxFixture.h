#pragma once

// A store over fakes with the window state beside it, for the inbox views.

#include <QKeyEvent>
#include <memory>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane::testing {

struct InboxFixture : StoreFixture {
    MemoryPreferences shellDefaults;
    std::unique_ptr<ShellState> shell = std::make_unique<ShellState>(shellDefaults, [] { return Environment{}; });

    InboxFixture() { launch(); }

    static QKeyEvent key(int code, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
        return QKeyEvent(QEvent::KeyPress, code, mods, text);
    }
    std::vector<std::string> sent() {
        settle();
        return runner->commands();
    }
};

}  // namespace tolvane::testing
