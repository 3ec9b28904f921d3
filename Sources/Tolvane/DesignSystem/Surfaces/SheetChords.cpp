/*
 * Routes key chords to the widgets that claimed them, ahead of normal key handling, through one
 * event filter on the application. A claim ties a chord to an owner, a priority and an action.
 * Each key event looks up the winning claim afresh, so hiding or disabling an owner silences its
 * chords without releasing them.
 */
#include "Tolvane/DesignSystem/Surfaces/SheetChords.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tolvane {

namespace {

// Brings equivalent keys to one form, for claims and lookups alike: Control with the keypad's
// Enter matches a claim on Control+Return, and Shift+Backtab becomes Shift+Tab. The keypad
// modifier is dropped.
QKeyCombination normalised(QKeyCombination key) {
    Qt::Key k = key.key();
    if (k == Qt::Key_Enter) k = Qt::Key_Return;
    if (k == Qt::Key_Backtab) k = Qt::Key_Tab;
    const auto mods =
        key.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    return QKeyCombination(mods, k);
}

const QWidget* windowOf(QObject* watched) {
    if (auto* w = qobject_cast<QWidget*>(watched)) return w->window();
    if (auto* active = QApplication::activeWindow()) return active;
    return nullptr;
}

}  // namespace

ChordDispatcher& ChordDispatcher::shared() {
    // Never deleted, so it outlasts every widget that might still release a claim at exit.
    static auto* dispatcher = new ChordDispatcher;
    return *dispatcher;
}

void ChordDispatcher::claim(QWidget* owner, QKeyCombination key, ChordPriority priority, std::function<void()> action) {
    // The filter goes in with the first claim made while an application exists, and just once.
    if (!installed_ && qApp) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
    prune();
    claims_.push_back({owner, normalised(key), priority, std::move(action), next_++});
}

void ChordDispatcher::claim(QWidget* owner, const QString& chordText, ChordPriority priority,
                            std::function<void()> action) {
    // Text that doesn't parse as a chord makes no claim.
    if (const auto key = chordKey(chordText)) claim(owner, *key, priority, std::move(action));
}

void ChordDispatcher::release(QWidget* owner) {
    std::erase_if(claims_, [owner](const Claim& c) { return c.owner == owner; });
    prune();
}

void ChordDispatcher::prune() {
    std::erase_if(claims_, [](const Claim& c) { return c.owner.isNull(); });
}

// Picks the highest priority among usable owners, and the latest claim on a tie. A null window
// matches any window. The pointer refers into claims_, so it holds only until the list changes.
const ChordDispatcher::Claim* ChordDispatcher::winner(QKeyCombination key, const QWidget* window) const {
    key = normalised(key);
    const Claim* best = nullptr;
    for (const Claim& c : claims_) {
        if (!c.owner || c.key != key) continue;
        if (!c.owner->isVisible() || !c.owner->isEnabled()) continue;
        if (window && c.owner->window() != window) continue;
        if (!best || c.priority > best->priority || (c.priority == best->priority && c.order > best->order)) best = &c;
    }
    return best;
}

bool ChordDispatcher::claims(QKeyCombination key, const QWidget* window) const { return winner(key, window); }

bool ChordDispatcher::dispatch(QKeyCombination key, const QWidget* window) {
    const Claim* c = winner(key, window);
    if (!c) return false;
    auto action = c->action;  // the action may release claims
    if (action) action();
    // The chord counts as handled even when the claim's action is empty.
    return true;
}

bool ChordDispatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
    // Qt also passes key events through the window object; skipping what isn't a widget keeps one
    // press from running the action twice.
    if (!watched->isWidgetType()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeyCombination combo = key->keyCombination();
    const QWidget* window = windowOf(watched);
    if (event->type() == QEvent::ShortcutOverride) {
        // Taking the override keeps the menu's shortcut from firing; the press then comes here.
        if (!claims(combo, window)) return false;
        event->accept();
        return true;
    }
    if (key->isAutoRepeat() && !claims(combo, window)) return false;
    return dispatch(combo, window);
}

void copyPlainText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace tolvane

#include "moc_SheetChords.cpp"
