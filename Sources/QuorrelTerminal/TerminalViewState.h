// The observable model of one terminal for hosts that lay views out declaratively: it owns the
// controller, is the view's delegate, publishes what the terminal reports and forwards commands
// to the attached view.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <optional>

#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {

class TerminalViewState : public QObject,
                          public TerminalSurfaceTitleDelegate,
                          public TerminalSurfacePwdDelegate,
                          public TerminalSurfaceBellDelegate,
                          public TerminalSurfaceScrollbarDelegate,
                          public TerminalSurfaceDesktopNotificationDelegate,
                          public TerminalSurfaceCommandFinishedDelegate,
                          public TerminalSurfaceCloseDelegate,
                          public TerminalSurfaceClipboardConfirmationDelegate {
    Q_OBJECT
public:
    // Default settings and theme.
    explicit TerminalViewState(QObject* parent = nullptr);
    explicit TerminalViewState(std::unique_ptr<TerminalController> controller, QObject* parent = nullptr);

    // Published values; `changed` follows every update (on a later turn of the event loop).
    QString title;
    std::optional<QString> workingDirectory;
    qint64 bellCount = 0;
    std::optional<QDateTime> lastBellAt;
    std::optional<QString> lastDesktopNotificationTitle, lastDesktopNotificationBody;
    std::optional<int> lastCommandExitCode;
    std::optional<std::uint64_t> lastCommandDurationNanos;
    std::optional<TerminalScrollbar> scrollbar;

    TerminalSurfaceOptions configuration;
    std::function<void(bool)> onClose;
    std::function<void(std::shared_ptr<TerminalClipboardConfirmationRequest>)> onClipboardConfirmationRequest;

    // The controller goes to the first view made from this state.
    std::unique_ptr<TerminalController> takeController() { return std::move(controller_); }
    TerminalView* attachedView() const { return view_; }
    void attach(TerminalView* view) { view_ = view; }

    // Both answer false, traced, while no view with a live surface is attached.
    bool paste(const QString& text);
    bool sendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool performBindingAction(const QString& action) { return view_ && view_->performBindingAction(action); }
    // Focus on a later turn; a request made before the view is shown waits for it.
    void requestFocus();
    bool focusPending() const { return pendingFocus_; }
    // Switches the controller's colour scheme when it differs.
    void adopt(TerminalColorScheme scheme);

    void terminalDidChangeTitle(const QString& title) override;
    void terminalDidChangeWorkingDirectory(const QString& directory) override;
    void terminalDidRingBell() override;
    void terminalDidUpdateScrollbar(const TerminalScrollbar& scrollbar) override;
    void terminalDidRequestDesktopNotification(const QString& title, const QString& body) override;
    void terminalDidFinishCommand(std::optional<int> exitCode, std::uint64_t durationNanos) override;
    void terminalDidClose(bool processAlive) override;
    void terminalDidRequestClipboardConfirmation(std::shared_ptr<TerminalClipboardConfirmationRequest> r) override;

Q_SIGNALS:
    void changed();

private:
    void later(std::function<void(TerminalViewState&)> update);
    void tryFocus();

    std::unique_ptr<TerminalController> controller_;
    QPointer<TerminalView> view_;
    bool pendingFocus_ = false;
};

// A terminal view built from a view state, which becomes its delegate.
class TerminalSurfaceView : public QWidget {
    Q_OBJECT
public:
    explicit TerminalSurfaceView(TerminalViewState& state, QWidget* parent = nullptr);
    TerminalView* terminal() const { return view_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPointer<TerminalViewState> state_;
    TerminalView* view_ = nullptr;
};

}  // namespace quorrel::view
