#pragma once

// The preview harness: a process started with TOLVANE_PREVIEW=1 shows one named screen over
// the store alone in its window, plays keys into it and can end with a PNG snapshot, a state
// trace and a layout verdict in its exit status.

#include <QSizeF>
#include <functional>
#include <optional>
#include <string>

#include "Tolvane/Preview/PreviewScreen.h"

class QWidget;

namespace tolvane {

class TolvaneApp;

namespace PreviewWindow {

// The preview window once rendering made it; the window of last resort in preview mode.
QWidget* window();
// True while the shown screen is a sheet or the settings screen: scoped commands are off.
bool ownsScopedKeys();

// A screen put into its window.
struct Presented {
    QWidget* window = nullptr;  // the preview window, owning everything below
    QWidget* host = nullptr;    // the screen's hosting view
    std::optional<QSizeF> requested;
    QSizeF content;
    bool page = false;
    bool titled = false;
};

// Builds the screen's view, wraps it by its kind, sizes and shows the one preview window and
// closes every other window.
Presented present(const Screen& screen, Context& context);

// Exit statuses of a finished run.
enum Status { passed = 0, unknownScreen = 2, failedChecks = 3, snapshotFailed = 4 };

// Lays the window out once more, fits a page to its content, writes the snapshot (and the
// trace with TOLVANE_PREVIEW_TRACE=1) and gives the verdict; `log` receives each log line.
int finishScreen(const Presented& shown, const Screen& screen, Context& context, const std::string& snapshot,
                 const std::function<void(const QString&)>& log);

// Renders the screen, plays its keys and, with TOLVANE_SNAPSHOT, schedules the finish step;
// `end` ends the process with the finish step's status.
void render(const Screen& screen, Context& context, std::function<void(int status)> end);

// Called by the application once its store has launched: prints the screen list or shows the
// requested screen. Does nothing outside preview mode.
void showIfRequested(TolvaneApp& app, const Environment& env);

// Connects the harness to the application's start-up.
void install();

}  // namespace PreviewWindow
}  // namespace tolvane
