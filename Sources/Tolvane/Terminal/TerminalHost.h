// One terminal of the app: a view with its own controller that attaches to a target through
// the backend tool (or, in fixture mode, shows synthetic text), reports when the attach ends,
// answers clipboard questions and takes the app's focus and paste requests.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuorrelTerminal/InMemoryTerminalSession.h"
#include "QuorrelTerminal/TerminalSurfaceDelegate.h"
#include "Tolvane/Store/TermTarget.h"
#include "Tolvane/Terminal/TolvaneQuorrelView.h"

namespace tolvane {

struct TerminalHostOptions {
    TermTarget term;
    std::optional<std::string> freshRuntime;
    bool underway = false;
    std::optional<std::string> cli;
    bool mock = false;
    double fontSize = 12;
    // Takes the keys once shown: in the main window only from nothing or the sidebar list; in a
    // window of its own (a plain shell), always.
    bool autofocus = false;
    bool ownWindow = false;
    std::function<void()> onEnded;
    std::function<void(const QList<QUrl>&)> onDrop;
    std::function<void()> onSubmit;
    // Fixture mode: what the terminal sends its program (on the session's thread).
    std::function<void(const QByteArray&)> fixtureInput;
    // A paste that brought nothing: why, for the user.
    std::function<void(const QString&)> onPasteFailed;
};

class TmuxQuestionBar;

class TerminalHost : public QWidget,
                     public quorrel::view::TerminalSurfaceClipboardConfirmationDelegate,
                     public quorrel::view::TerminalSurfacePasteDelegate,
                     public quorrel::view::TerminalSurfaceScrollbarDelegate,
                     public quorrel::view::TerminalSurfaceTmuxQuestionDelegate {
    Q_OBJECT
public:
    explicit TerminalHost(TerminalHostOptions options, QWidget* parent = nullptr);
    ~TerminalHost() override;

    TolvaneQuorrelView* view() const { return view_; }
    const std::shared_ptr<quorrel::view::InMemoryTerminalSession>& mockSession() const { return mockSession_; }
    const std::string& exitSentinel() const { return sentinel_; }
    // The command line the surface runs (empty in fixture mode).
    const std::string& commandLine() const { return commandLine_; }

    void setOnEnded(std::function<void()> onEnded) { options_.onEnded = std::move(onEnded); }
    void setFontSize(double points);
    void setThemeRevision(int revision);
    // Looks for the sentinel once (the 1 s timer calls this).
    void checkExit();

    // Pastes allowed; OSC 52 reads and writes refused.
    void terminalDidRequestClipboardConfirmation(
        std::shared_ptr<quorrel::view::TerminalClipboardConfirmationRequest> request) override;
    // A paste that brought nothing says why.
    void terminalPasteFailed(const QString& reason) override;
    // The scrollbar right of the terminal follows the terminal's scrollback and viewport.
    void terminalDidUpdateScrollbar(const quorrel::view::TerminalScrollbar& scrollbar) override;
    QScrollBar* scrollBar() const { return scrollBar_; }
    // A program holding the terminal started tmux control mode: the bar under the terminal asks
    // whether to follow it, one question at a time.
    void terminalDidAskTmuxQuestion(const quorrel::view::TerminalTmuxQuestion& question) override;
    TmuxQuestionBar* tmuxQuestionBar() const { return tmuxBar_; }
    // Where the bar's answer goes: the terminal's surface unless replaced.
    std::function<void(std::uint64_t id, bool follow)> answerTmuxQuestion;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TerminalHostOptions options_;
    TolvaneQuorrelView* view_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    TmuxQuestionBar* tmuxBar_ = nullptr;
    std::shared_ptr<quorrel::view::InMemoryTerminalSession> mockSession_;
    std::filesystem::path sentinelFolder_;  // a private folder made for the sentinel alone
    std::string sentinel_;
    std::string commandLine_;
    QTimer exitTimer_;
    double appliedFontSize_ = 0;
    int appliedThemeRevision_ = 0;
};

}  // namespace tolvane
