/*
 * Keeps the selected row and passes each selection on to the registered scrollers. Keyboard steps
 * go through move, which picks a row from the order and hands it to select. select stores the key
 * before a scroller runs, so a scroller that reads the selection finds the new one.
 */
#include "Tolvane/Store/PanelSelection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tolvane {

namespace {

bool debugFromEnvironment() {
    const char* value = std::getenv("TOLVANE_DEBUG_KEYS");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

// Read once during static initialisation; a later change of the variable shows through
// keysDebuggedNow, not here.
bool PanelSelection::debug = debugFromEnvironment();

bool PanelSelection::keysDebuggedNow() { return debugFromEnvironment(); }

LogSink& PanelSelection::log() {
    static LogSink sink = SystemLog::sink();
    return sink;
}

PanelSelection::PanelSelection(QObject* parent) : QObject(parent) {}

// std::function has no equality test, so each call announces a change, even for the same map.
void PanelSelection::setScrollers(std::map<QUuid, Scroller> scrollers) {
    scrollers_ = std::move(scrollers);
    Q_EMIT changed(Field::scrollers);
}

void PanelSelection::setScroller(const QUuid& owner, Scroller scroller) {
    scrollers_[owner] = std::move(scroller);
    Q_EMIT changed(Field::scrollers);
}

void PanelSelection::removeScroller(const QUuid& owner) {
    scrollers_.erase(owner);
    Q_EMIT changed(Field::scrollers);
}

void PanelSelection::select(const std::string& key) {
    if (debug && log()) {
        log()("Tolvane keys: select " + key + " (scroll " + (scrollers_.empty() ? "unset" : "set") + ")");
    }
    setId(key);
    // A scroller may register or drop scrollers while it runs: call a copy.
    const auto scrollers = scrollers_;
    for (const auto& [owner, scroll] : scrollers) {
        if (scroll) scroll(key);
    }
}

void PanelSelection::move(int delta) {
    if (order_.empty()) return;
    const long last = static_cast<long>(order_.size()) - 1;
    // Used when nothing is selected or the selected key has left the order: down starts at the
    // first row, up at the last.
    long target = delta > 0 ? 0 : last;
    if (id_) {
        const auto found = std::find(order_.begin(), order_.end(), *id_);
        if (found != order_.end()) {
            // With five rows, index 3 and a delta of 4 give 7, which is clamped to 4.
            target = std::clamp(static_cast<long>(found - order_.begin()) + delta, 0L, last);
        }
    }
    select(order_[static_cast<size_t>(target)]);
}

}  // namespace tolvane

#include "moc_PanelSelection.cpp"
