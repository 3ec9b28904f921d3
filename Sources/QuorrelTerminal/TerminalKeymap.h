// The keyboard layout in use, read through xkbcommon: the character a key types on its first
// level, the keys that switch the layout, and dead keys composed by the terminal itself. The
// display's keymap follows the X server's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct xkb_keymap;
struct xkb_compose_state;

namespace quorrel::view {

class TerminalKeymap {
public:
    // Compiled from layout names, as setxkbmap names them ("de", "fr", "us" with a variant);
    // null when xkbcommon cannot compile them. Needs no display.
    static std::shared_ptr<const TerminalKeymap> fromNames(const char* layout, const char* variant = "",
                                                           const char* options = "");
    // The keymap of the X display Qt talks to, read again after the server's keymap changes;
    // null without an X display (offscreen, Wayland) or when the server gives none.
    static std::shared_ptr<const TerminalKeymap> display();

    explicit TerminalKeymap(xkb_keymap* keymap) : keymap_(keymap) {}
    ~TerminalKeymap();
    TerminalKeymap(const TerminalKeymap&) = delete;
    TerminalKeymap& operator=(const TerminalKeymap&) = delete;

    xkb_keymap* get() const { return keymap_; }
    // What the key types with no modifiers in layout `group` (wrapped into the key's layouts);
    // 0 when it types no character: a dead key, a function key, a control character.
    char32_t unshiftedCodepoint(std::uint32_t keycode, std::uint32_t group) const;

private:
    xkb_keymap* keymap_;
};

// Dead keys and Compose sequences for the keys that reach the terminal uncomposed: Qt's input
// method composes only while the window is the active one (a display without a window manager
// types into windows that are not), and a platform may have no input method at all. Uses the
// compose table of the user's locale, as X does; one per view.
class TerminalCompose {
public:
    enum class Step { pass, composing, composed };
    TerminalCompose() = default;
    ~TerminalCompose();
    TerminalCompose(const TerminalCompose&) = delete;
    TerminalCompose& operator=(const TerminalCompose&) = delete;

    // A pressed key's keysym: `pass` (the key goes on as it is; a sequence it broke is
    // dropped), `composing` (the key is part of a sequence and types nothing) or `composed`
    // (the sequence typed `text`, UTF-8).
    Step feed(std::uint32_t keysym, std::string& text);

private:
    xkb_compose_state* state_ = nullptr;
};

// The character of an X keysym (Latin-1, the legacy sets such as Cyrillic, Unicode); 0 for none.
char32_t keysymCodepoint(std::uint32_t keysym);
// The layout group X reports in a key event's state (its bits 13 and 14).
constexpr std::uint32_t layoutGroupOf(std::uint32_t nativeModifiers) { return (nativeModifiers >> 13) & 3; }
// The keysyms of keys that switch, latch or lock the keyboard layout.
bool isLayoutSwitchKeysym(std::uint32_t keysym);

}  // namespace quorrel::view
