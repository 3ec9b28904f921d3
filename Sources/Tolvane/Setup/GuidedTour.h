#pragma once

// The guided tour: six stops through the main window and the settings window, each driving
// the store (palette, settings pane, settings window) so that the element it explains is on
// screen, and the window state it restores at the end. One instance for the application.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tolvane/Keyboard/ShownKeys.h"
#include "Tolvane/Store/Observable.h"
#include "Tolvane/Store/ShellState.h"

namespace tolvane {

class Preferences;
class TolvaneStore;

enum class TourTarget { sidebar, new_, palette, palettePanel, terminal, details, appearance };

// The windows the tour opens, closes and fronts; the shell fills them in.
struct TourWindows {
    std::function<void(TolvaneStore&)> showSettings;
    std::function<void(TolvaneStore&)> orderOutSettings;
};

class GuidedTour : public QObject {
    Q_OBJECT
public:
    enum class Field { step, invitation };
    Q_ENUM(Field)

    struct Stop {
        QString title;
        QString text;
        TourTarget target;
    };
    static constexpr int count = 6;
    static const std::array<Stop, count>& stops();
    // A stop as the coach card shows it: its chords are the keys that run their commands where
    // the keys are, and a command no key runs there is named without one.
    static Stop shown(int stop, KeysAt at);

    static GuidedTour& shared();
    explicit GuidedTour(QObject* parent = nullptr);

    TOLVANE_OBSERVABLE(step, Step, std::optional<int>);
    TOLVANE_OBSERVABLE(invitation, Invitation, bool) = false;

public:
    TourWindows& windows() { return windows_; }

    // Offers the tour once per user ("guidedTourOffered").
    void offer(Preferences& preferences);
    void offer();
    void start(TolvaneStore& store, int index);
    void go(int index, TolvaneStore& store);
    void finish(TolvaneStore& store);

    // Registers `view` as an element of `target`; of the views registered, the latest one that is
    // on screen wins (the example terminal stands over the detail column while it is shown).
    void setAnchor(TourTarget target, QWidget* view);
    // The frame of the target's view in `root`'s coordinates, when both share a window.
    std::optional<QRect> rect(TourTarget target, const QWidget* root) const;

    // Back to the state of a new instance (tests).
    void reset();

Q_SIGNALS:
    void changed(tolvane::GuidedTour::Field field);

private:
    void frontMain(TolvaneStore& store);
    static void clearFocus();

    TourWindows windows_;
    std::map<TourTarget, std::vector<QPointer<QWidget>>> anchors_;
    bool previousSettings_ = false;
    std::string previousTab_ = "General";
    bool previousPalette_ = false;
    std::string previousQuery_;
    NavigationSplitViewVisibility previousColumns_ = NavigationSplitViewVisibility::all;
    QPointer<QWidget> previousResponder_;
};

}  // namespace tolvane
