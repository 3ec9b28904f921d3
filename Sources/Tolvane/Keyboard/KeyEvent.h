#pragma once

// The key event every keyboard rule speaks: a key code, modifier flags and the characters the
// key gives without modifiers. One function makes it from a Qt key event.

#include <QKeyCombination>
#include <QString>
#include <functional>
#include <optional>

class QKeyEvent;

namespace tolvane {

// Modifier flag bits of a key event.
namespace KeyFlags {
inline constexpr unsigned capsLock = 0x10000;
inline constexpr unsigned shift = 0x20000;
inline constexpr unsigned control = 0x40000;
inline constexpr unsigned option = 0x80000;
inline constexpr unsigned command = 0x100000;
inline constexpr unsigned numericPad = 0x200000;
inline constexpr unsigned function = 0x800000;
// What chord matching looks at: caps lock, numeric pad and function never count.
inline constexpr unsigned chordMask = 0xff5e0000;
// The tour and the palette: caps lock counts.
inline constexpr unsigned strictMask = 0xff5f0000;
inline constexpr unsigned deviceMask = 0xffff0000;
}  // namespace KeyFlags

// Key codes (XKB: evdev code + 8) of the keys the rules name.
namespace KeyCode {
inline constexpr int returnKey = 36;
inline constexpr int keypadEnter = 104;
inline constexpr int backspace = 22;
inline constexpr int escape = 9;
inline constexpr int up = 111;
inline constexpr int down = 116;
inline constexpr int left = 113;
inline constexpr int right = 114;
inline constexpr int space = 65;
inline constexpr int tab = 23;
inline constexpr int q = 24;
}  // namespace KeyCode

struct KeyEvent {
    int keyCode = 0;
    unsigned flags = 0;
    std::optional<QString> characters;  // ignoring modifiers (Shift still applies)
    bool isRepeat = false;
    // ⌘ came from Control+Shift (a terminal had the keys): what to show for the chord.
    bool shiftForCommand = false;

    // Lower-cased characters, empty when there are none.
    QString lowered() const { return characters ? characters->toLower() : QString(); }
};

// What a key types on its own, with no modifiers, in the layout in use (the display's keymap read
// by the key's code); 0 when it cannot tell. Without a reader the Qt key stands in.
using KeyCharacterReader = std::function<char32_t(const QKeyEvent&)>;
void setKeyCharacterReader(KeyCharacterReader reader);
const KeyCharacterReader& keyCharacterReader();

// A Qt key event in these terms: Control is ⌘, Meta ⌃, Alt ⌥. While a terminal has the keys a
// bare Control chord belongs to the terminal (⌃), and Control+Shift stands for ⌘ with the key's
// own character (Control+Shift+1 is ⌘1 though the layout's Shift makes the key "!").
KeyEvent keyEvent(const QKeyEvent& event, bool terminalFocused = false);
// Whether a focused terminal keeps an app chord for its program: a bare Control chord, but for
// the zoom keys Control+=, Control++, Control+- and Control+0, which stay the app's.
bool terminalKeeps(QKeyCombination chord);
// The keys that give an app chord while a terminal has the keys: Shift added to one it keeps.
QKeyCombination terminalChord(QKeyCombination chord);
// The key code a Qt key gives when the platform reports none (offscreen, synthetic events).
int keyCodeOf(int qtKey, bool keypad);

}  // namespace tolvane
