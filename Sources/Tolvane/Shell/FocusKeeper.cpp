#include "Tolvane/Shell/FocusKeeper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "Tolvane/DesignSystem/Controls/TFocus.h"
#include "Tolvane/DesignSystem/Surfaces/OverlayFocus.h"
#include "Tolvane/Keyboard/ShellNotifications.h"
#include "Tolvane/Store/PanelSelection.h"

namespace tolvane {

FocusKeeper::FocusKeeper(QWidget* window) : QObject(window), window_(window) {
    OverlayFocus::setKept(window);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == window_) later(3);
        else if (window_ && now->window() == window_) hold(now);
    });
}

// The window's focus: the application's while the window is active, else the child a key
// reaching the window goes to (a display without a window manager need not activate it).
QWidget* FocusKeeper::focus() const {
    if (!window_) return nullptr;
    if (window_->isActiveWindow()) return QApplication::focusWidget();
    return window_->focusWidget();
}

namespace {

// Hidden on purpose, itself or a part it is in: going away. A widget only not shown yet (its show
// queued by the layout it was added to) is about to take its place and keeps the keys.
bool hiddenOnPurpose(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    }
    return false;
}

}  // namespace

bool FocusKeeper::lost() const {
    if (!window_ || !window_->isVisible() || window_->isMinimized()) return false;
    // Another window of the app (Settings) has the keys, or a menu or dialog holds them.
    const QWidget* active = QApplication::activeWindow();
    if (active && active != window_) return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
    const QWidget* now = focus();
    if (now && qobject_cast<const QMenuBar*>(now)) return false;
    return !now || now == window_ || (!now->isVisible() && hiddenOnPurpose(now, window_));
}

// Noted on every focus change inside the window: what a successor must be to take over.
void FocusKeeper::hold(QWidget* now) {
    for (const auto& c : watching_) disconnect(c);
    watching_.clear();
    held_ = Held{};
    held_.widget = now;
    held_.spot = FocusChain::spotOf(window_, now, true);
    for (QWidget* w = now; w && w != window_; w = w->parentWidget()) {
        const QString place = FocusChain::placeOf(w);
        if (place.isEmpty()) continue;
        held_.place = place;
        held_.placeParent = w->parentWidget();
        break;
    }
    auto note = [this] { noteField(); };
    if (auto* line = qobject_cast<QLineEdit*>(now)) {
        held_.field = true;
        watching_.push_back(connect(line, &QLineEdit::textChanged, this, note));
        watching_.push_back(connect(line, &QLineEdit::cursorPositionChanged, this, note));
        watching_.push_back(connect(line, &QLineEdit::selectionChanged, this, note));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(now)) {
        held_.field = true;
        watching_.push_back(connect(plain, &QPlainTextEdit::textChanged, this, note));
        watching_.push_back(connect(plain, &QPlainTextEdit::cursorPositionChanged, this, note));
        watching_.push_back(connect(plain, &QPlainTextEdit::selectionChanged, this, note));
    } else if (auto* rich = qobject_cast<QTextEdit*>(now)) {
        held_.field = true;
        watching_.push_back(connect(rich, &QTextEdit::textChanged, this, note));
        watching_.push_back(connect(rich, &QTextEdit::cursorPositionChanged, this, note));
        watching_.push_back(connect(rich, &QTextEdit::selectionChanged, this, note));
    }
    noteField();
}

void FocusKeeper::noteField() {
    QWidget* w = held_.widget;
    if (!w || !held_.field) return;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        held_.text = line->text();
        held_.position = line->cursorPosition();
        held_.anchor = line->hasSelectedText()
                           ? (line->selectionStart() == held_.position ? line->selectionEnd() : line->selectionStart())
                           : held_.position;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        held_.text = plain->toPlainText();
        held_.position = plain->textCursor().position();
        held_.anchor = plain->textCursor().anchor();
    } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        held_.text = rich->toPlainText();
        held_.position = rich->textCursor().position();
        held_.anchor = rich->textCursor().anchor();
    }
}

namespace {

bool takesKeys(const QWidget* w) { return w && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus; }

void restoreField(QWidget* w, const QString& text, int anchor, int position) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        if (line->text() != text) line->setText(text);
        const int n = static_cast<int>(line->text().size());
        anchor = std::clamp(anchor, 0, n);
        position = std::clamp(position, 0, n);
        if (anchor == position) line->setCursorPosition(position);
        else line->setSelection(anchor, position - anchor);
        return;
    }
    auto apply = [&](auto* edit) {
        if (edit->toPlainText() != text) edit->setPlainText(text);
        QTextCursor cursor = edit->textCursor();
        const int n = static_cast<int>(edit->toPlainText().size());
        cursor.setPosition(std::clamp(anchor, 0, n));
        cursor.setPosition(std::clamp(position, 0, n), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) apply(plain);
    else if (auto* rich = qobject_cast<QTextEdit*>(w)) apply(rich);
}

}  // namespace

// The control made anew in the place of the one that had the keys: the same class and name at the
// same place among its like. It gets what the user had typed there, and where.
bool FocusKeeper::toSuccessor() {
    if (!held_.spot || !window_ || (held_.widget && held_.widget->isVisible())) return false;
    QWidget* next = FocusChain::atSpot(window_, *held_.spot, true);
    if (!takesKeys(next) || std::strcmp(next->metaObject()->className(), held_.spot->className) != 0 ||
        next->accessibleName() != held_.spot->name)
        return false;
    const Held was = held_;
    next->setFocus(Qt::OtherFocusReason);
    if (was.field) restoreField(next, was.text, was.anchor, was.position);
    return true;
}

// What took the place of the part that had the keys, beside it under the same parent.
bool FocusKeeper::toPlace() {
    if (held_.place.isEmpty() || !held_.placeParent || (held_.widget && held_.widget->isVisible())) return false;
    for (QWidget* part : held_.placeParent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (FocusChain::placeOf(part) != held_.place || !part->isVisible()) continue;
        QWidget* to = part->focusProxy() ? part->focusProxy() : part;
        if (!takesKeys(to)) to = FocusChain::firstStop(part);
        if (!takesKeys(to)) continue;
        to->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

bool FocusKeeper::rescue(bool forKey) {
    if (!lost()) return false;
    if (!forKey && choiceHoldsFocus()) {
        afterChoice();
        return false;
    }
    if (toSuccessor() || toPlace()) return true;
    if (QWidget* overlay = OverlayFocus::holder(window_)) {
        // A sheet or the palette keeps the keys inside itself: nothing behind it is reached.
        QWidget* first = FocusChain::firstStop(overlay);
        (first ? first : overlay)->setFocus(Qt::OtherFocusReason);
        return !lost();
    }
    ShellNotifications::shared().postFocusTerminal();
    if (lost()) ShellNotifications::shared().postFocusList();
    if (PanelSelection::debug) {
        const QWidget* now = focus();
        qInfo("Tolvane focus kept: %s '%s' (window active %d)", now ? now->metaObject()->className() : "none",
              now ? qUtf8Printable(now->accessibleName()) : "", int(window_->isActiveWindow()));
    }
    return !lost();
}

// A part built anew takes the focus a turn or two after the old one went: wait for that.
void FocusKeeper::later(int turns) {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this, turns] {
        pending_ = false;
        if (turns > 1) later(turns - 1);
        else rescue();
    });
}

// A choice still placing the keys is looked at again once its hold ends, with no timer ticking
// meanwhile (a hold may wait seconds for its control).
void FocusKeeper::afterChoice() {
    if (pending_) return;
    pending_ = true;
    afterChoiceHolds(this, [this] {
        pending_ = false;
        rescue();
    });
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Frames went on while another window (Settings) had the keys, and may have made the control
    // the window's keys were on anew: its successor takes them back as the window is active again,
    // before Qt hands them to the first control of the window (the Filter).
    if (type == QEvent::WindowActivate && watched == window_) {
        const QWidget* was = window_->focusWidget();
        if (!was || (!was->isVisible() && hiddenOnPurpose(was, window_))) {
            if (!toSuccessor()) toPlace();
        }
        return false;
    }
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !window_) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || widget->window() != window_ || !lost()) return false;
    // A key that found the keys on nothing goes to where they are placed, not into the void; it
    // also ends a choice's hold.
    if (!rescue(true) || type != QEvent::KeyPress) return false;
    QWidget* to = focus();
    if (!to || to == watched) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(to, &copy);
    return true;
}

}  // namespace tolvane

#include "moc_FocusKeeper.cpp"
