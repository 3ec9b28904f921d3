#pragma once

// The Appearance settings pane: theme, app icon, the interface zoom and the system's
// reduce-motion state.

#include <QWidget>

namespace tolvane {

class Preferences;
class TStepper;

class AppearanceSettings : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceSettings(Preferences& defaults, QWidget* parent = nullptr);
    // "80%" to "140%" for the stepper's value.
    static QString zoomText(double value);
    // "On · from System" or "Off · from System".
    static QString reduceMotionText(bool on);
    TStepper* zoomStepper() const { return zoom_; }

private:
    TStepper* zoom_ = nullptr;
};

}  // namespace tolvane
