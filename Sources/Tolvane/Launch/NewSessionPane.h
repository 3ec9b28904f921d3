#pragma once

// The detail area of a new session that is still a draft: the first message is written here
// before the session exists, the session bar sets what is started, and Return or the send
// button starts it in Chat mode.

#include <QWidget>
#include <memory>

class QVBoxLayout;

namespace tolvane {

class ChatEventRow;
class PromptTextView;
class SessionBar;
class SessionLaunch;
class TIconButton;
class TText;
class TolvaneStore;

class NewSessionPane : public QWidget {
    Q_OBJECT
public:
    NewSessionPane(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, QWidget* parent = nullptr);

    PromptTextView* composer() const { return composer_; }
    TIconButton* sendButton() const { return send_; }
    TIconButton* attachButton() const { return attach_; }
    SessionBar* bar() const { return bar_; }
    // The first message on its way, as the chat shows it; null while there is none.
    ChatEventRow* pendingRow() const { return pending_; }
    QString summary() const;
    QString heading() const;
    bool commandsNoteShown() const;
    // Starts the session in Chat mode; the launch refuses what it cannot start.
    void start();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showPending(const std::string& text);

    TolvaneStore& store_;
    std::shared_ptr<SessionLaunch> session_;
    TText* title_;
    TText* subtitle_;
    QVBoxLayout* rows_;
    ChatEventRow* pending_ = nullptr;
    TText* summary_;
    PromptTextView* composer_;
    TText* commands_;
    TIconButton* attach_;
    TIconButton* send_;
    SessionBar* bar_;
    bool autofocus_ = false;
};

// The detail area of a started new session until its unit is opened: the full session bar.
class SessionWorkspace : public QWidget {
    Q_OBJECT
public:
    SessionWorkspace(TolvaneStore& store, std::shared_ptr<SessionLaunch> session, QWidget* parent = nullptr);
    SessionBar* bar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SessionBar* bar_;
};

// Shows the pending new session: the new-session pane while the launch has no target, the
// session workspace once it has one, nothing without a pending session.
class PendingSessionView : public QWidget {
    Q_OBJECT
public:
    PendingSessionView(TolvaneStore& store, QWidget* parent = nullptr);
    bool active() const;
    QWidget* shown() const { return shown_; }

Q_SIGNALS:
    void activeChanged(bool active);

private:
    void route();

    TolvaneStore& store_;
    QVBoxLayout* column_;
    QWidget* shown_ = nullptr;
    std::shared_ptr<SessionLaunch> shownLaunch_;
    bool shownStarted_ = false;
};

}  // namespace tolvane
