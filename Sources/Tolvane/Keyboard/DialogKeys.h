#pragma once

// Lets a card that answers keys (a decision or dialog card) take key-downs from the key router
// before its list and row keys: the card places a key view and says when it is active.

#include <QWidget>
#include <functional>

#include "Tolvane/Keyboard/KeyEvent.h"

namespace tolvane {

class DialogKeys : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<bool(const KeyEvent&)>;

    // An invisible child of the card; every key view ever made is known until it is freed.
    explicit DialogKeys(QWidget* card);
    ~DialogKeys() override;

    bool active() const { return active_; }
    void setActive(bool active) { active_ = active; }
    void setHandler(Handler handle) { handle_ = std::move(handle); }

    // Gives the event to the handler of the first active key view shown in `window`; false
    // when there is none, it has no handler, or the handler declines.
    static bool route(const KeyEvent& event, const QWidget* window);

private:
    bool active_ = false;
    Handler handle_;
};

}  // namespace tolvane
