#pragma once

// The whole application over the mock backend and the bundled fixtures, for tests of the shell.

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <memory>

#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::testing {

// No power, sleep or screen-lock news.
class QuietEvents final : public SystemEvents {
public:
    PowerState powerState() const override { return {}; }
    bool screenLocked() const override { return false; }
};

// The application with user defaults and a window state of its own; the mock store is not
// launched until the test runs `app->startup()`.
struct AppFixture {
    MemoryPreferences preferences;
    MemoryPreferences shellDefaults;
    ShellState shell{shellDefaults, [] { return Environment{}; }};
    std::unique_ptr<TolvaneApp> app;

    AppFixture() {
        TolvaneApp::Parts parts;
        parts.env = {{"TOLVANE_MOCK", "1"}, {"TOLVANE_FIXTURES", TOLVANE_SOURCE_DIR "/Fixtures"}};
        parts.preferences = &preferences;
        parts.events = std::make_unique<QuietEvents>();
        parts.shell = &shell;
        app = std::make_unique<TolvaneApp>(std::move(parts));
    }
    ~AppFixture() { app->store().shutdown(); }

    // Launches the store and waits for the feed's first frame of every host. The bound only
    // keeps a broken feed from hanging the test; a loaded machine can take long.
    void launchWithFrames() {
        QCoro::waitFor(app->startup());
        QElapsedTimer waited;
        waited.start();
        while (app->store().frames().size() < app->store().hosts().size() && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
};

}  // namespace tolvane::testing
