#include "Tolvane/Terminal/AppShellWindow.h"

#include "Tolvane/Terminal/TolvaneTerminal.h"

namespace tolvane {

QString AppShellWindow::title(const TermTarget& term, const std::string& hostLabel) {
    return QStringLiteral("Shell · %1 · %2")
        .arg(QString::fromStdString(term.target), QString::fromStdString(hostLabel));
}

AppShellWindow::AppShellWindow(const TermTarget& term, TolvaneStore& store, std::function<void()> onClose) {
    const std::string cli = store.cli() && store.cli()->path() ? *store.cli()->path() : std::string("tolvane");
    window_ =
        new quorrel::view::PlainShellWindow(title(term, store.label(term.host)), TolvaneTerminal::shellArgv(term, cli),
                                            nullptr, QString::fromStdString(TolvaneTerminal::shellDisplayLine(term)));
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->onClose = std::move(onClose);
}

AppShellWindow::~AppShellWindow() {
    if (window_) {
        window_->onClose = nullptr;
        window_->close();
    }
}

void AppShellWindow::show() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

std::shared_ptr<tolvane::PlainShellWindow> AppShellWindow::make(const TermTarget& term, TolvaneStore& store,
                                                                std::function<void()> onClose) {
    return std::make_shared<AppShellWindow>(term, store, std::move(onClose));
}

}  // namespace tolvane
