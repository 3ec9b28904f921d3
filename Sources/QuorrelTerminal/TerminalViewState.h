// The observable model of one terminal for hosts that lay views out declaratively: it holds the
// controller, is the view's delegate, publishes what the terminal reports and forwards commands
// to the attached surface; and the view made from it, kept in step with it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {

class TerminalViewState : public QObject,
                          public TerminalSurfaceTitleDelegate,
                          public TerminalSurfaceGridResizeDelegate,
                          public TerminalSurfaceFocusDelegate,
                          public TerminalSurfaceBellDelegate,
                          public TerminalSurfaceDesktopNotificationDelegate,
                          public TerminalSurfacePwdDelegate,
                          public TerminalSurfaceScrollbarDelegate,
                          public TerminalSurfaceCommandFinishedDelegate,
                          public TerminalSurfaceCloseDelegate,
                          public TerminalSurfaceTextSelectionRequestDelegate,
                          public TerminalSurfaceClipboardConfirmationDelegate,
                          public TerminalSurfaceLifecycleDelegate {
    Q_OBJECT
public:
    // A controller with no base configuration, the default theme and no settings.
    explicit TerminalViewState(QObject* parent = nullptr);
    // The base configuration read from `configFilePath` (none: no base).
    explicit TerminalViewState(const std::optional<std::string>& configFilePath, QObject* parent = nullptr);
    TerminalViewState(TerminalController::ConfigSource source, TerminalTheme theme,
                      TerminalConfiguration terminalConfiguration, QObject* parent = nullptr);
    explicit TerminalViewState(std::shared_ptr<TerminalController> controller, QObject* parent = nullptr);

    // Published values: each changes on a later turn of the event loop, announced by
    // `willChange` before and `changed` after; the guarded ones only when the value differs.
    QString title;
    std::optional<TerminalGridMetrics> surfaceSize;
    bool isFocused = false;
    qint64 bellCount = 0;
    std::optional<QDateTime> lastBellAt;
    std::optional<QString> lastDesktopNotificationTitle, lastDesktopNotificationBody;
    std::optional<QDateTime> lastDesktopNotificationAt;
    std::optional<QString> workingDirectory;
    std::optional<int> lastCommandExitCode;
    std::optional<std::uint64_t> lastCommandDurationNanos;
    std::optional<TerminalScrollbar> scrollbar;

    // Set by the host; the setters announce the change so the view follows.
    bool isSurfaceVisible() const { return surfaceVisible_; }
    void setSurfaceVisible(bool visible);
    TerminalSurfaceOptions configuration;
    void setConfiguration(TerminalSurfaceOptions options);

    // Makes the view of this state when set; else a plain TerminalView is made.
    std::function<TerminalView*()> makePlatformView;
    std::function<void(bool processAlive)> onClose;
    std::function<void(const TerminalTextSelectionRequest&)> onTextSelectionRequest;
    std::function<void(std::shared_ptr<TerminalClipboardConfirmationRequest>)> onClipboardConfirmationRequest;

    TerminalController& controller() const { return *controller_; }
    const std::shared_ptr<TerminalController>& sharedController() const { return controller_; }
    const std::string& renderedConfig() const { return controller_->renderedConfig(); }
    TerminalColorScheme effectiveColorScheme() const { return controller_->effectiveColorScheme(); }
    const TerminalTheme& theme() const { return controller_->theme(); }
    const TerminalConfiguration& terminalConfiguration() const { return controller_->terminalConfiguration(); }

    // The surface attached now (null before the first attach and after its detach).
    const TerminalSurface* surface() const { return surface_ ? &*surface_ : nullptr; }
    TerminalView* attachedView() const { return view_; }
    void attach(TerminalView* view) { view_ = view; }

    // Commands on the attached surface: false or nothing without one. paste and sendKey trace
    // that they were ignored.
    bool paste(const QString& text);
    bool sendKey(const TerminalKeyPress& press);
    bool sendKey(TerminalKey key, TerminalInputModifiers modifiers) {
        return sendKey(TerminalKeyPress(key, modifiers));
    }
    bool performBindingAction(const QString& action);
    bool jumpToPrompt(std::int16_t delta);
    bool scrollToRow(unsigned row);
    void sendMousePos(double x, double y, TerminalInputModifiers modifiers);
    bool sendMouseButton(quorrel_input_mouse_state_e state, quorrel_input_mouse_button_e button,
                         TerminalInputModifiers modifiers);
    void sendMouseScroll(double x, double y, TerminalScrollModifiers mods);
    bool isMouseCaptured() const;

    // Keyboard focus for the attached view on a later turn; a request the view cannot take yet
    // (not shown) waits until it is shown.
    void requestFocus();
    bool focusPending() const { return pendingFocus_; }

    // Commands on the controller; the change is announced before it is made.
    void adopt(TerminalColorScheme scheme);
    bool setTheme(TerminalTheme theme);
    bool setTerminalConfiguration(TerminalConfiguration configuration);

    void terminalDidChangeTitle(const QString& title) override;
    void terminalDidResize(const TerminalGridMetrics& metrics) override;
    void terminalDidChangeFocus(bool focused) override;
    void terminalDidRingBell() override;
    void terminalDidRequestDesktopNotification(const QString& title, const QString& body) override;
    void terminalDidChangeWorkingDirectory(const QString& directory) override;
    void terminalDidUpdateScrollbar(const TerminalScrollbar& scrollbar) override;
    void terminalDidFinishCommand(std::optional<int> exitCode, std::uint64_t durationNanos) override;
    void terminalDidClose(bool processAlive) override;
    void terminalDidRequestTextSelection(const TerminalTextSelectionRequest& request) override;
    void terminalDidRequestClipboardConfirmation(std::shared_ptr<TerminalClipboardConfirmationRequest> r) override;
    void terminalDidAttachSurface(const TerminalSurface& surface) override;
    void terminalDidDetachSurface() override;

Q_SIGNALS:
    void willChange();
    void changed();

private:
    // Sets `field` on the next turn, only when it differs.
    template <class Value>
    void publishGuarded(Value TerminalViewState::*field, Value value);
    // Runs `apply` on the next turn, announced.
    void publish(std::function<void(TerminalViewState&)> apply);
    void announce(const std::function<void()>& apply);
    // A controller change, announced only when the controller goes on to make it.
    bool announced(const std::function<bool(const TerminalController::WillChange&)>& change);
    void tryFocus();

    std::shared_ptr<TerminalController> controller_;
    std::optional<TerminalSurface> surface_;
    QPointer<TerminalView> view_;
    bool surfaceVisible_ = true;
    bool pendingFocus_ = false;
};

// What the host's focus state says about one terminal, and how to record a change in it.
struct TerminalFocusBinding {
    std::function<bool()> read;
    std::function<void(bool)> write;

    // Over a flag that lives as long as the binding's users.
    static TerminalFocusBinding boolean(bool& state) {
        return {[&state] { return state; }, [&state](bool v) { state = v; }};
    }
    // Over one focus value shared by several terminals: this terminal is focused while the
    // value is `identity`; losing focus clears it.
    template <class T>
    static TerminalFocusBinding optional(std::optional<T>& state, T identity) {
        return {[&state, identity] { return state == identity; },
                [&state, identity](bool v) {
                    if (v) state = identity;
                    else state.reset();
                }};
    }
};

// The terminal of a view state in a layout: it makes the view (the state's factory or a plain
// TerminalView), makes the state its delegate, and on every announced change of the state hands
// the view the state's controller, options and visibility, each only when it differs. An
// optional focus binding and the view's keyboard focus follow each other.
class TerminalSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalSurfaceView(TerminalViewState& state, QWidget* parent = nullptr);
    ~TerminalSurfaceView() override;
    TerminalView* terminal() const { return view_; }

    // The binding follows the view's focus and the view follows the binding.
    TerminalSurfaceView& terminalFocused(TerminalFocusBinding binding);
    // The same, and on being shown the binding is set to focused.
    TerminalSurfaceView& terminalFocusOnAppear(TerminalFocusBinding binding);

    // Applies the state's values to the view again (the state's `changed` does this).
    void followState();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void configure(bool initial);
    void installFocusHook();
    void synchronizeFocus();

    QPointer<TerminalViewState> state_;
    QPointer<TerminalView> view_;
    std::optional<TerminalFocusBinding> focusBinding_;
    bool focusOnAppear_ = false;
};

}  // namespace quorrel::view
