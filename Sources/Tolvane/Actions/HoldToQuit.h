#pragma once

// Quitting from the keyboard takes a held ⌘Q: the first ⌘Q shows a small panel whose bar
// fills over one second, and the application quits only when ⌘ is still down at the end.
// Releasing Q or ⌘, or the application losing the active state, cancels it.

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

#include "Tolvane/Keyboard/KeyEvent.h"

namespace tolvane {

class Preferences;

// The panel: "Hold ⌘Q to Quit" over a bar that fills with `progress`; the chord as the keys
// held read (Ctrl+Shift+Q where a terminal had them).
class QuitHUD : public QWidget {
    Q_OBJECT
public:
    explicit QuitHUD(QWidget* parent = nullptr);
    double progress() const { return progress_; }
    void setProgress(double progress);
    QString text() const;
    void setChord(const QString& chord);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
    QString chord_ = QStringLiteral("⌘Q");
};

struct HoldToQuitPlatform {
    std::function<double()> uptime;                                    // seconds, never jumps
    std::function<void(double seconds, std::function<void()>)> after;  // on the main thread
    std::function<bool()> commandDown;                                 // the keyboard's state now
    std::function<void()> terminate;
    std::function<bool()> reduceMotion;
    Preferences* defaults = nullptr;  // "holdToQuit"; the standard defaults when none
    bool showPanel = true;
};

class HoldToQuit : public QObject {
    Q_OBJECT
public:
    explicit HoldToQuit(HoldToQuitPlatform platform = {}, QObject* parent = nullptr);
    ~HoldToQuit() override;
    static HoldToQuit& shared();

    // "holdToQuit" when stored as a Bool, else on.
    bool enabled() const;
    // True for a ⌘Q key-down while enabled (the caller consumes it); the first one starts the hold.
    bool keyDown(const KeyEvent& event);
    // Whether a quit request may go ahead now; a ⌘Q key-down that reached the menus starts
    // the hold instead.
    bool shouldTerminate(const std::optional<KeyEvent>& currentEvent);
    void cancel();
    // A key-up of Q. A held key's repeats may come unmarked, each as a key-up and a key-down at
    // the same instant with the key-down a moment behind, so the cancel waits that moment for a
    // repeat; a repeat keeps the hold, anything else lets the cancel go ahead.
    void released();
    // How long a key-up waits for the repeat that shows the key still down.
    static constexpr double repeatGrace = 0.1;

    HoldToQuitPlatform& platform() { return platform_; }
    bool holding() const { return startedAt_.has_value(); }
    bool confirmed() const { return confirmed_; }
    QuitHUD* panel() const { return panel_; }
    // The running fade of the panel in or out, if any.
    QVariantAnimation* fadeAnimation() const { return fadeAnimation_; }
    static bool isQuitKeyDown(const KeyEvent& event);

private:
    void begin();
    void fire(int generation);
    void show();
    void hide(int generation);
    void animateProgress(double to, double seconds, bool easeIn);
    void animateAlpha(double to, double seconds, std::function<void()> done);
    bool reduceMotion() const;
    double uptime() const;
    void after(double seconds, std::function<void()> work);

    HoldToQuitPlatform platform_;
    std::optional<double> startedAt_;
    int fireGeneration_ = 0;
    int fadeGeneration_ = 0;
    int releaseGeneration_ = 0;
    bool releasePending_ = false;  // a key-up of Q waits for a repeat
    bool confirmed_ = false;
    bool resignObserved_ = false;
    QPointer<QuitHUD> panel_;
    QString chord_ = QStringLiteral("⌘Q");  // as the keys that began the hold read
    QPointer<QVariantAnimation> progressAnimation_;
    QPointer<QVariantAnimation> fadeAnimation_;
    double alpha_ = 0;  // where the panel's opacity is heading
};

}  // namespace tolvane
