#include "Tolvane/Keyboard/KeyEvent.h"

#include <QKeyEvent>

namespace tolvane {

int keyCodeOf(int qtKey, bool keypad) {
    switch (qtKey) {
    case Qt::Key_Return: return KeyCode::returnKey;
    case Qt::Key_Enter: return keypad ? KeyCode::keypadEnter : KeyCode::returnKey;
    case Qt::Key_Backspace: return KeyCode::backspace;
    case Qt::Key_Escape: return KeyCode::escape;
    case Qt::Key_Up: return KeyCode::up;
    case Qt::Key_Down: return KeyCode::down;
    case Qt::Key_Left: return KeyCode::left;
    case Qt::Key_Right: return KeyCode::right;
    case Qt::Key_Space: return KeyCode::space;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyCode::tab;
    case Qt::Key_Q: return KeyCode::q;
    default: return 0;
    }
}

namespace {

// Control with these stays the app's in a terminal, as in other Linux terminals.
bool zoomCharacter(QStringView c) { return c == u"-" || c == u"=" || c == u"+" || c == u"0"; }

std::optional<QString> charactersOf(const QKeyEvent& event, bool shifted) {
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar c(u'a' + (key - Qt::Key_A));
        return QString(shifted ? c.toUpper() : c);
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\x7f");
    default: break;
    }
    if (key > 0 && key < 0x01000000) {
        const char32_t ucs = char32_t(key);
        return QString::fromUcs4(&ucs, 1);
    }
    if (!event.text().isEmpty() && !event.text().front().isNull() && event.text().front().isPrint())
        return event.text();
    return QString();
}

}  // namespace

KeyEvent keyEvent(const QKeyEvent& event, bool terminalFocused) {
    const Qt::KeyboardModifiers m = event.modifiers();
    const bool keypad = m.testFlag(Qt::KeypadModifier);
    KeyEvent out;
    out.keyCode = event.nativeScanCode() != 0 ? int(event.nativeScanCode()) : keyCodeOf(event.key(), keypad);
    out.isRepeat = event.isAutoRepeat();
    bool shift = m.testFlag(Qt::ShiftModifier);
    const bool ctrl = m.testFlag(Qt::ControlModifier);
    bool command = ctrl;
    bool control = m.testFlag(Qt::MetaModifier);
    const std::optional<QString> characters = charactersOf(event, m.testFlag(Qt::ShiftModifier));
    if (terminalFocused && ctrl) {
        // Control+Shift is the ⌘ chord; a bare Control chord is the terminal's. As in other
        // Linux terminals, the zoom keys Control+=, Control++, Control+- and Control+0 stay the
        // app's, and Control with a shifted key that types a control character (Ctrl+_ is
        // readline's undo) the program's.
        const QString c = characters.value_or(QString());
        const bool zoomKey = !shift && zoomCharacter(c);
        const bool controlCharacter = shift && c.size() == 1 && QStringView(u"_@^~?").contains(c.front());
        command = zoomKey || (shift && !controlCharacter);
        out.shiftForCommand = command && !zoomKey;
        control = control || !command;
        shift = shift && controlCharacter;
    }
    if (shift) out.flags |= KeyFlags::shift;
    if (command) out.flags |= KeyFlags::command;
    if (control) out.flags |= KeyFlags::control;
    if (m.testFlag(Qt::AltModifier)) out.flags |= KeyFlags::option;
    if (keypad) out.flags |= KeyFlags::numericPad;
    out.characters = characters;
    return out;
}

bool terminalKeeps(QKeyCombination chord) {
    const Qt::KeyboardModifiers m = chord.keyboardModifiers();
    if (!m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::ShiftModifier)) return false;
    const int key = int(chord.key());
    return !(key > 0 && key < 0x80 && zoomCharacter(QString(QChar(char16_t(key)))));
}

QKeyCombination terminalChord(QKeyCombination chord) {
    if (!terminalKeeps(chord)) return chord;
    return QKeyCombination(chord.keyboardModifiers() | Qt::ShiftModifier, chord.key());
}

}  // namespace tolvane
