#include "Tolvane/Terminal/AppShellWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "Tolvane/Terminal/PlainShellPane.h"
#include "Tolvane/Terminal/TerminalHost.h"

namespace tolvane {

// The window: drops its content (and with it the terminal, its timer and sentinel) when it
// closes, then reports the close once.
class AppShellWindow::Window : public QWidget {
public:
    Window(const TermTarget& term, TolvaneStore& store, std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window), onClose_(std::move(onClose)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        pane_ = new PlainShellPane(store, term, this);
        layout->addWidget(pane_);
        resize(800, 520);
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    PlainShellPane* pane() const { return pane_; }
    void forgetOnClose() { onClose_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        delete pane_;
        if (auto done = std::exchange(onClose_, nullptr)) done();  // may destroy the controller
    }

private:
    QPointer<PlainShellPane> pane_;
    std::function<void()> onClose_;
};

QString AppShellWindow::title(const TermTarget& term, const std::string& hostLabel) {
    return QStringLiteral("Shell · %1 · %2")
        .arg(QString::fromStdString(term.target), QString::fromStdString(hostLabel));
}

AppShellWindow::AppShellWindow(const TermTarget& term, TolvaneStore& store, std::function<void()> onClose) {
    window_ = new Window(term, store, std::move(onClose));
    window_->setWindowTitle(title(term, store.label(term.host)));
    window_->setAttribute(Qt::WA_DeleteOnClose);
}

AppShellWindow::~AppShellWindow() {
    if (!window_) return;
    window_->forgetOnClose();
    window_->close();
}

QWidget* AppShellWindow::window() const { return window_.data(); }

PlainShellPane* AppShellWindow::pane() const { return window_ ? window_->pane() : nullptr; }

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
