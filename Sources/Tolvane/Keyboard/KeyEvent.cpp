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
// What Shift makes of the zoom keys - and 0 on a US keyboard, when the layout cannot be read.
bool shiftedZoomCharacter(QStringView c) { return c == u"_" || c == u")"; }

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

KeyCharacterReader& reader() {
    static KeyCharacterReader instance;
    return instance;
}

// The character the key types with no modifiers, when the layout tells.
std::optional<QString> ownCharacter(const QKeyEvent& event) {
    const char32_t c = reader() ? reader()(event) : 0;
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    return QString::fromUcs4(&c, 1);
}

}  // namespace

void setKeyCharacterReader(KeyCharacterReader r) { reader() = std::move(r); }
const KeyCharacterReader& keyCharacterReader() { return reader(); }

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
    std::optional<QString> characters = charactersOf(event, m.testFlag(Qt::ShiftModifier));
    if (terminalFocused && ctrl) {
        // Control+Shift is the ⌘ chord of the key's own character; a bare Control chord is the
        // terminal's. As in other Linux terminals, the zoom keys Control+=, Control++, Control+-
        // and Control+0 stay the app's, and Control with the other shifted zoom keys (Ctrl+_ is
        // readline's undo) the program's.
        const QString typed = characters.value_or(QString());
        const QString own = shift ? ownCharacter(event).value_or(typed) : typed;
        const bool zoomKey = !shift && zoomCharacter(typed);
        const bool plus = shift && typed == u"+";
        const bool programs = shift && !plus && (zoomCharacter(own) || shiftedZoomCharacter(own));
        command = zoomKey || plus || (shift && !programs);
        out.shiftForCommand = command && !zoomKey;
        control = control || !command;
        shift = programs;
        if (command && !plus) characters = own;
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
