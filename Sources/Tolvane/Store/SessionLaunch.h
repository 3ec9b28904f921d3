#pragma once

// The parts of a new-session launch that the store keeps and updates. The launch flow itself
// builds on this.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class Preferences;

class SessionLaunch {
public:
    virtual ~SessionLaunch() = default;

    // What the draft starts: its kind ("agent", "orchestrator", "lane"), host and folder.
    std::string kind;
    std::string host;
    std::optional<std::string> folder;
    // The started unit; absent until the session started.
    std::optional<TermTarget> target;
    // When the launch began to wait for its unit's first reply (seconds since 1970).
    std::optional<double> awaitingSince;
    // The first message, shown as pending while the launch waits.
    std::string pendingText;
    // The launch handed its first message to the backend.
    bool submitted = false;
    // Steps with the time they were first seen, in order.
    std::vector<std::pair<std::string, double>> timings;

    // Marks a step once; a step already marked keeps its first time.
    void record(const std::string& step, double now);

    // Keeps the draft of a launch that has not started under "newDraft.v1".
    virtual void saveDraft(Preferences& /*preferences*/) const {}
};

}  // namespace tolvane
