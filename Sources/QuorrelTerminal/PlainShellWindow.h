// A window of its own holding one shell terminal; when the shell ends, a bar shows the command
// line and offers to open it again.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "QuorrelTerminal/TerminalView.h"

namespace quorrel::view {

// The user's login shell as argv (run directly, no shell in between): the account's shell,
// else $SHELL, else /bin/sh; "-l" makes it a login shell.
std::vector<std::string> loginShellArgv();
// The argv as one line a user can paste into a shell: words with special characters are quoted.
QString shellQuotedLine(const std::vector<std::string>& argv);

class PlainShellWindow : public QWidget {
    Q_OBJECT
public:
    // `commandLine` is what the ended bar shows; empty shows the argv quoted.
    PlainShellWindow(const QString& title, std::vector<std::string> argv, QWidget* parent = nullptr,
                     const QString& commandLine = {});
    std::function<void()> onClose;

    TerminalView* terminal() const { return terminal_; }
    bool ended() const { return ended_; }
    void openAgain();

Q_SIGNALS:
    void shellEnded();
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void attachTerminal();
    void markEnded();

    std::vector<std::string> argv_;
    TerminalView* terminal_ = nullptr;
    QWidget* endedBar_ = nullptr;
    QPushButton* openAgain_ = nullptr;
    bool ended_ = false;
    bool closedOnce_ = false;
};

}  // namespace quorrel::view
