#pragma once

// A launched store over fakes with a shell state of its own, and units built from JSON.

#include <memory>
#include <string>
#include <string_view>

#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/StoreTestSupport.h"

namespace tolvane::testing {

inline Unit unitFrom(std::string_view text) { return *parseJSON<Unit>(text); }

struct SidebarFixture : StoreFixture {
    MemoryPreferences defaults;
    bool keyDown = false;
    std::unique_ptr<ShellState> shell;

    SidebarFixture() {
        launch();
        ShellPlatform platform;
        platform.keyWindow = [] { return nullptr; };
        platform.previewWindow = [] { return nullptr; };
        platform.firstResponder = [](QObject*) { return nullptr; };
        platform.kind = [](const QObject*) { return ResponderKind::none; };
        platform.currentEventIsKeyDown = [this] { return keyDown; };
        shell = std::make_unique<ShellState>(
            defaults, [] { return Environment{}; }, platform);
    }
};

}  // namespace tolvane::testing
