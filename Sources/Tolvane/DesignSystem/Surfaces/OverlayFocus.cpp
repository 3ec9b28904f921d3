#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <vector>

#include "Tolvane/Store/KeysPlace.h"

namespace tolvane {

namespace {

// The overlays holding the keyboard, latest last: only the latest one of a window acts, so a
// sheet opened over another never fights it for the focus.
std::vector<OverlayFocus*>& holders() {
    static std::vector<OverlayFocus*> shown;
    return shown;
}

bool takesTab(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
           !widget->focusProxy();
}

}  // namespace

OverlayFocus::OverlayFocus(QWidget* overlay) : QObject(overlay), overlay_(overlay) {
    // The chords shown inside are those of the place the keys go back to.
    KeysPlace::markAsOverlay(overlay);
    overlay->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &OverlayFocus::focusChanged);
    if (overlay->isVisible()) hold(true);
}

OverlayFocus::~OverlayFocus() { hold(false); }

bool OverlayFocus::holding() const {
    const auto& shown = holders();
    const auto self = std::find(shown.begin(), shown.end(), this);
    if (self == shown.end() || !overlay_) return false;
    return std::none_of(self + 1, shown.end(), [this](const OverlayFocus* later) {
        return later->overlay_ && later->overlay_->window() == overlay_->window();
    });
}

QWidget* OverlayFocus::holder(const QWidget* window) {
    const auto& shown = holders();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        if ((*it)->overlay_ && (*it)->overlay_->window() == window) return (*it)->overlay_;
    }
    return nullptr;
}

namespace {
constexpr const char* keptProperty = "tolvaneKeysKept";
}

void OverlayFocus::setKept(QWidget* window) { window->setProperty(keptProperty, true); }

bool OverlayFocus::kept(const QWidget* window) { return window && window->property(keptProperty).toBool(); }

void OverlayFocus::hold(bool on) {
    auto& shown = holders();
    std::erase(shown, this);
    if (on) shown.push_back(this);
}

bool OverlayFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::Show) hold(true);
    if (watched == overlay_ && event->type() == QEvent::Hide) hold(false);
    // A key no control inside took stops here rather than going on to the window behind.
    if (watched == overlay_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
                         (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab);
        if (tab) step(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool OverlayFocus::step(bool next) {
    if (!overlay_) return false;
    QWidget* start = QApplication::focusWidget();
    if (!start || !overlay_->isAncestorOf(start)) start = overlay_;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != overlay_ && overlay_->isAncestorOf(w) && takesTab(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return true;
}

// Focus that lands in the window behind goes back where it was in the overlay, or to the
// overlay's first control.
void OverlayFocus::focusChanged(QWidget* old, QWidget* now) {
    if (returning_ || !now || !overlay_ || !holding()) return;
    if (now == overlay_ || overlay_->isAncestorOf(now) || now->window() != overlay_->window()) return;
    returning_ = true;
    if (old && overlay_->isAncestorOf(old) && old->isVisible() && old->isEnabled()) {
        old->setFocus(Qt::OtherFocusReason);
    } else {
        step(true);
        if (QApplication::focusWidget() == now || !QApplication::focusWidget()) overlay_->setFocus();
    }
    returning_ = false;
}

}  // namespace tolvane

#include "moc_OverlayFocus.cpp"
