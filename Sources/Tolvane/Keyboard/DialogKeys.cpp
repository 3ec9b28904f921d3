#include "Tolvane/Keyboard/DialogKeys.h"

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
    // Keys typed while the focus is inside one card are that card's alone: another card never
    // answers them, whichever is current.
    const QWidget* focus = window->focusWidget();
    const auto holds = [focus](const DialogKeys* view) {
        const QWidget* card = view->parentWidget();
        return card && focus && (card == focus || card->isAncestorOf(focus));
    };
    const auto owner = std::find_if(views().begin(), views().end(), holds);
    for (DialogKeys* view : views()) {
        // A card that is not on screen (a page or pane not shown) takes no keys.
        if (!view->active_ || !view->isVisible() || view->window() != window) continue;
        if (owner != views().end() && *owner != view) return false;
        if (!view->handle_) return false;
        return view->handle_(event);
    }
    return false;
}

}  // namespace tolvane

#include "moc_DialogKeys.cpp"
