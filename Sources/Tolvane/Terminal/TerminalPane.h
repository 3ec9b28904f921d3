// The live terminal of one agent unit in the unit workspace: its session bar, the runtime sign-in
// of a unit stuck on a login, a banner once the attach has ended (with Reconnect), the upload
// status, the terminal itself, and over its foot the failure of a chat message meant for it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "Tolvane/Store/TermTarget.h"

class QVBoxLayout;

namespace tolvane {

class ErrorBlock;
class RuntimeSignInView;
class TerminalHost;
class TolvaneStore;

class TerminalPane : public QWidget {
    Q_OBJECT
public:
    TerminalPane(TolvaneStore& store, TermTarget term, QWidget* parent = nullptr);

    const TermTarget& term() const { return term_; }
    TerminalHost* host() const { return host_; }
    QWidget* endedBanner() const { return banner_; }
    RuntimeSignInView* signIn() const;
    ErrorBlock* sendFailure() const;
    // "<target id>#<generation>": a new identity makes a fresh terminal.
    QString identity() const;
    // 12 points at 100 % zoom.
    static double fontSize(int zoomLevel);
    // A terminal's paste that brought nothing, told to the user as an error toast.
    static std::function<void(const QString&)> pasteFailedToast(TolvaneStore& store);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildHost();
    void syncSignIn();
    void followChat();
    void syncSendFailure();
    void placeSendFailure();
    void syncBanner();
    void syncSessionBar();

    TolvaneStore& store_;
    const TermTarget term_;
    QVBoxLayout* column_ = nullptr;
    QWidget* sessionBarSlot_ = nullptr;
    QPointer<QWidget> sessionBar_;
    QWidget* signInSlot_ = nullptr;
    QPointer<RuntimeSignInView> signIn_;
    std::string signInRuntime_;
    QWidget* banner_ = nullptr;
    QPointer<QWidget> failureOverlay_;
    QPointer<ErrorBlock> sendFailure_;
    QMetaObject::Connection chatConnection_;
    TerminalHost* host_ = nullptr;
    QString identity_;
};

}  // namespace tolvane
