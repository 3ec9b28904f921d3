#pragma once

#include <QObject>
#include <string>
#include <string_view>

#include "Tolvane/Platform/ProcessEnvironment.h"

namespace tolvane {

class Preferences;

// The application-wide zoom step, -2 to 4 (0 is 100 %), persisted under "appZoomLevel".
// In preview mode it starts from TOLVANE_PREVIEW_ZOOM and is never written.
class ZoomState : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumLevel = -2;
    static constexpr int maximumLevel = 4;

    ZoomState(Preferences& defaults, const Environment& env, QObject* parent = nullptr);

    // The process's state, from the standard user defaults and the process environment.
    static ZoomState& shared();

    int level() const { return level_; }
    // Clamps the step; a change is stored, notified and (outside preview mode) persisted.
    void set(int step);
    // "80%" to "140%".
    std::string percentage() const;

    // TOLVANE_PREVIEW_ZOOM: an optional sign and decimal digits; anything else, and a number
    // too large for an int, gives 0.
    static int parsePreviewZoom(std::string_view text);

Q_SIGNALS:
    void levelChanged(int level);

private:
    Preferences& defaults_;
    bool preview_ = false;
    int level_ = 0;
};

// The zoom factor of a step, (clamp(step, -2, 4) + 10) / 10.
double zoomFactor(int level);
// The zoom factor of the shared state; lengths that follow the zoom are multiplied by it.
double z();

}  // namespace tolvane
