/*
 * Hands a key event to the active dialog of a window, found in a process-wide list that each
 * DialogKeys joins when constructed and leaves when destroyed.
 */
#include "Tolvane/Actions/DialogKeys.h"

#include <QPointer>
#include <algorithm>
#include <vector>

namespace tolvane {

namespace {

std::vector<DialogKeys*>& views() {
    static std::vector<DialogKeys*> all;
    return all;
}

}  // namespace

DialogKeys::DialogKeys(QWidget* card) : QWidget(card) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    views().push_back(this);
}

DialogKeys::~DialogKeys() { std::erase(views(), this); }

bool DialogKeys::route(const KeyEvent& event, const QWidget* window) {
    if (!window) return false;
    for (DialogKeys* view : views()) {
        if (!view->active_ || view->window() != window) continue;
        // The first active match decides: without a handler, the search ends here.
        if (!view->handle_) return false;
        return view->handle_(event);
    }
    return false;
}

}  // namespace tolvane
