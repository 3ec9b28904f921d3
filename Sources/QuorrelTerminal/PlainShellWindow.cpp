/*
 * Hosts one TerminalView in a window that stays open after its shell ends. The constructor builds
 * a hidden bar above the terminal and calls attachTerminal; markEnded reveals the bar, and
 * openAgain swaps in a new view running the same argv_. Closing the window deletes the view, while
 * closed and onClose go out on the first close only.
 */
#include "QuorrelTerminal/PlainShellWindow.h"

#include <pwd.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quorrel::view {

std::vector<std::string> loginShellArgv() {
    std::string shell;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) shell = pw->pw_shell;
    // Only an absolute path is accepted from the environment; anything else falls through to
    // /bin/sh.
    if (shell.empty())
        if (const char* env = std::getenv("SHELL"); env && *env == '/') shell = env;
    if (shell.empty()) shell = "/bin/sh";
    return {shell, "-l"};
}

QString shellQuotedLine(const std::vector<std::string>& argv) {
    QStringList words;
    for (const auto& a : argv) {
        const QString w = QString::fromStdString(a);
        const bool plain = !w.isEmpty() && std::all_of(w.begin(), w.end(), [](QChar c) {
            return c.isLetterOrNumber() || QStringLiteral("-_./:=@%+,").contains(c);
        });
        // Inside single quotes a quote cannot be escaped, so it's becomes 'it'\''s': close,
        // escaped quote, reopen. An empty word becomes '' and so remains an argument.
        words << (plain ? w : QLatin1Char('\'') + QString(w).replace("'", "'\\''") + QLatin1Char('\''));
    }
    return words.join(QLatin1Char(' '));
}

PlainShellWindow::PlainShellWindow(const QString& title, std::vector<std::string> argv, QWidget* parent,
                                   const QString& commandLine)
    : QWidget(parent, Qt::Window), argv_(std::move(argv)) {
    setWindowTitle(title);
    resize(800, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    endedBar_ = new QWidget(this);
    auto* bar = new QVBoxLayout(endedBar_);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Shell ended"), endedBar_));
    row->addStretch();
    openAgain_ = new QPushButton(tr("Open Again"), endedBar_);
    connect(openAgain_, &QPushButton::clicked, this, &PlainShellWindow::openAgain);
    row->addWidget(openAgain_);
    bar->addLayout(row);
    auto* command = new QLabel(commandLine.isEmpty() ? shellQuotedLine(argv_) : commandLine, endedBar_);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bar->addWidget(command);
    endedBar_->hide();
    layout->addWidget(endedBar_);
    attachTerminal();
}

void PlainShellWindow::attachTerminal() {
    TerminalSurfaceOptions options;
    options.argv = argv_;
    terminal_ = new TerminalView(options, nullptr, this);
    connect(terminal_, &TerminalView::childExited, this, &PlainShellWindow::markEnded);
    connect(terminal_, &TerminalView::closeRequested, this, &PlainShellWindow::markEnded);
    static_cast<QVBoxLayout*>(layout())->addWidget(terminal_, 1);
    terminal_->setFocus();
}

// Both childExited and closeRequested lead here, so ended_ keeps shellEnded to one emission per
// shell; openAgain resets it.
void PlainShellWindow::markEnded() {
    if (ended_) return;
    ended_ = true;
    endedBar_->show();
    Q_EMIT shellEnded();
}

void PlainShellWindow::openAgain() {
    ended_ = false;
    endedBar_->hide();
    // The old terminal goes with its surface; a new one runs the command again.
    delete terminal_;
    attachTerminal();
    terminal_->show();
}

void PlainShellWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // The view goes at once, even if the window object lives on. Nulling the pointer keeps a
    // second close, or openAgain, from deleting it twice.
    delete terminal_;
    terminal_ = nullptr;
    if (std::exchange(closedOnce_, true)) return;
    Q_EMIT closed();
    if (auto done = onClose) done();  // a copy: the callback may destroy this window's owner
}

}  // namespace quorrel::view
