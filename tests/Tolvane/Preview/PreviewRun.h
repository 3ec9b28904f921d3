#pragma once

// The application as one preview process has it, for tests that show screens.

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "Tolvane/DesignSystem/Controls/LayoutAssert.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Preview/PreviewWindow.h"
#include "Tolvane/Shell/AppTestSupport.h"
#include "Tolvane/Shell/SystemEvents.h"
#include "Tolvane/Shell/TolvaneApp.h"
#include "Tolvane/Store/ShellState.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane::PreviewWindow {

// The application as a preview process has it: the mock store launched over the bundled
// fixtures, a window state of its own, user defaults that are never the user's.
struct PreviewRun {
    QTemporaryDir home;
    MemoryPreferences preferences;
    MemoryPreferences shellDefaults;
    Environment env;
    std::unique_ptr<ShellState> shell;
    std::unique_ptr<TolvaneApp> app;
    std::unique_ptr<Context> context;
    std::vector<QString> log;
    QPointer<QWidget> shownWindow;

    explicit PreviewRun(Environment extra = {}) {
        env = {{"TOLVANE_PREVIEW", "1"},
               {"TOLVANE_MOCK", "1"},
               {"TOLVANE_FIXTURES", TOLVANE_SOURCE_DIR "/Fixtures"},
               {"CFFIXED_USER_HOME", home.path().toStdString()}};
        for (auto& [k, v] : extra) env[k] = v;
        shell = std::make_unique<ShellState>(shellDefaults, [this] { return env; });
        TolvaneApp::Parts parts;
        parts.env = env;
        parts.preferences = &preferences;
        parts.events = std::make_unique<testing::QuietEvents>();
        parts.shell = shell.get();
        app = std::make_unique<TolvaneApp>(std::move(parts));
        QCoro::waitFor(app->startup());
        // The preview waits for the feed too: every host has its frame before a screen runs. The
        // bound only keeps a broken feed from hanging the run; a loaded machine can take long.
        QElapsedTimer waited;
        waited.start();
        while (app->store().frames().size() < app->store().hosts().size() && waited.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        context = std::make_unique<Context>(Context{app->store(), *shell, env});
        LayoutAssert::setEnabledForTesting(true);
        LayoutAssert::resetForTesting();
    }
    ~PreviewRun() {
        // This run's own window: with two runs alive the shared "shown window" is the later one,
        // and the earlier run's main view would outlive its store.
        // A run that presented by hand has only the shared one.
        delete (shownWindow ? shownWindow.data() : window());
        app->store().shutdown();
    }

    // Prepares and shows the screen, then runs the finish step into the temporary folder.
    int show(const std::string& name, Presented* shown = nullptr) {
        const Screen* s = screen(name);
        if (!s) return -1;
        if (s->prepare) QCoro::waitFor(s->prepare(*context));
        const Presented p = present(*s, *context);
        shownWindow = p.window;
        if (shown) *shown = p;
        return finishScreen(p, *s, *context, snapshot().toStdString(), [this](const QString& l) { log.push_back(l); });
    }
    QString snapshot() const { return home.filePath(QStringLiteral("shot.png")); }
};

}  // namespace tolvane::PreviewWindow
