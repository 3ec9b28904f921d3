// The store's plain-shell window: a window of its own running the backend tool's
// `attach --shell` directly (no shell in between), titled after the unit and its host.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "QuorrelTerminal/PlainShellWindow.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

class AppShellWindow : public PlainShellWindow {
public:
    AppShellWindow(const TermTarget& term, TolvaneStore& store, std::function<void()> onClose);
    ~AppShellWindow() override;
    void show() override;
    quorrel::view::PlainShellWindow* window() const { return window_; }

    // "Shell · <target> · <host label>".
    static QString title(const TermTarget& term, const std::string& hostLabel);
    // The store's factory for plain-shell windows.
    static std::shared_ptr<tolvane::PlainShellWindow> make(const TermTarget& term, TolvaneStore& store,
                                                           std::function<void()> onClose);

private:
    QPointer<quorrel::view::PlainShellWindow> window_;
};

}  // namespace tolvane
