#pragma once

// One session launch, from the new-session draft to the running unit and its first message:
// the form, the typed text, progress, failure, the model roster of the draft's host and a
// trace of timing marks. Main thread only; the same launch is always the same instance.

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Model/CreateState.h"
#include "Tolvane/Model/Envelope.h"
#include "Tolvane/Model/ModelSelection.h"
#include "Tolvane/Model/Models.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class Preferences;

// A pending draft resolution that others can wait for.
class LaunchResolution : public QObject {
    Q_OBJECT
public:
    bool done = false;
    void finish() {
        done = true;
        Q_EMIT finished();
    }
Q_SIGNALS:
    void finished();
};

class SessionLaunch : public QObject {
    Q_OBJECT
public:
    // A launch holding `state`, with the timing mark "new" at `now` (seconds since 1970; the
    // wall clock when absent).
    explicit SessionLaunch(CreateState state = {}, std::optional<double> now = std::nullopt);

    CreateState state;
    // Timing marks in the order first recorded, each name once.
    std::vector<std::pair<std::string, double>> timings;
    // The started unit; absent for a draft.
    std::optional<TermTarget> target;
    // The first message typed into the new-session composer.
    std::string text;
    // The first message as the chat shows it while it is on its way.
    std::string pendingText;
    // When the first message was handed over (seconds since 1970).
    std::optional<double> awaitingSince;
    bool startInTerminal = false;
    bool resolving = false;
    int resolveGeneration = 0;
    std::shared_ptr<LaunchResolution> resolution;
    bool folderExplicit = false;
    bool busy = false;
    bool submitted = false;
    bool expanded = true;
    std::optional<Envelope> failure;
    std::vector<std::string> command;
    std::optional<CreateState> retryState;
    std::string message;
    ModelsList roster;
    ModelsDefaults defaults;
    ModelSelection resolvedModel;
    bool laneOpen = false;
    bool frameworkDispatch = false;
    bool previewPopover = false;
    bool rememberRuntime = false;

    // Marks a step once; a step already marked keeps its first time.
    void record(const std::string& step, double now);
    bool recorded(const std::string& step) const;
    // Underway: sets `submitted` and folds the session bar, once.
    void markSubmitted();
    // Tells the views that fields changed.
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

}  // namespace tolvane
