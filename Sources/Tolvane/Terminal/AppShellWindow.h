// The store's plain-shell window: a window of its own, titled after the unit and its host, whose
// content is the plain shell pane; closing it dismantles the terminal and tells the store once.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

class PlainShellPane;

class AppShellWindow : public PlainShellWindow {
public:
    AppShellWindow(const TermTarget& term, TolvaneStore& store, std::function<void()> onClose);
    ~AppShellWindow() override;
    void show() override;
    QWidget* window() const;
    // Null once the window has closed.
    PlainShellPane* pane() const;

    // "Shell · <target> · <host label>".
    static QString title(const TermTarget& term, const std::string& hostLabel);
    // The store's factory for plain-shell windows.
    static std::shared_ptr<tolvane::PlainShellWindow> make(const TermTarget& term, TolvaneStore& store,
                                                           std::function<void()> onClose);

private:
    class Window;
    QPointer<Window> window_;
};

}  // namespace tolvane
