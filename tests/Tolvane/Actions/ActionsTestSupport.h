#pragma once

// A store over fakes with its own shell state, for the commands, the palette and the router.

#include "Tolvane/Actions/Palette.h"
#include "Tolvane/Actions/ShellActions.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane::testing {

struct ActionsFixture : StoreFixture {
    MemoryPreferences shellDefaults;
    MemoryPreferences recents;
    // The key window and what has the keys in it, as the test sets them.
    QObject window;
    ResponderKind responder = ResponderKind::none;
    ShellState shell{shellDefaults, [] { return Environment{}; },
                     ShellPlatform{.keyWindow = [this] { return &window; },
                                   .previewWindow = [] { return static_cast<QObject*>(nullptr); },
                                   .firstResponder = [this](QObject*) { return &window; },
                                   .kind = [this](const QObject*) { return responder; },
                                   .currentEventIsKeyDown = [] { return true; }}};
    std::vector<QString> copied;

    ActionsFixture() {
        launch();
        Palette::setRecentsDefaults(&recents);
        ShellActions::hooks() = {};
        ShellActions::hooks().copyText = [this](const QString& text) { copied.push_back(text); };
    }
    ~ActionsFixture() {
        Palette::setRecentsDefaults(nullptr);
        ShellActions::hooks() = {};
    }

    std::vector<std::string> commands() {
        settle();
        return runner->commands();
    }
    void perform(ShortcutID id, int n = 0) { ShellActions::perform(id, *store, shell, n); }
    bool enabled(ShortcutID id) { return ShellActions::enabled(id, *store, shell); }
};

}  // namespace tolvane::testing
