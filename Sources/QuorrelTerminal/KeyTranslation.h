// Qt key events to the core's key events: the one place a key's action, modifiers, physical
// key and text are decided.
#pragma once

#include <QByteArray>
#include <QKeyEvent>
#include <optional>

#include "QuorrelTerminal/TerminalKey.h"
#include "QuorrelTerminal/TerminalKeymap.h"
#include "quorrel.h"

namespace quorrel::view {

struct TranslatedKey {
    quorrel_input_key_s event{};
    QByteArray text;  // owns what event.text points at; re-point after copying
};

quorrel_input_mods_e modsFromQt(Qt::KeyboardModifiers modifiers);
// The physical key of a Qt key: the editing and function keys by name, a printable key by the
// US-layout key that types its character (Shift added when that is the shifted character).
std::optional<TerminalKeyPress> keyPressOf(int qtKey, Qt::KeyboardModifiers modifiers);
// The physical key of a key event: by its native scan code when it has one, else by its Qt key.
std::optional<TerminalKeyPress> keyPressOf(const QKeyEvent& e);
// The XKB key code of a key event: the native scan code when there is one, else the code of
// its Qt key's physical key (synthetic events, platforms without scan codes); 0 when unknown.
std::uint32_t keycodeOf(const QKeyEvent& e);
// A release carries no text. The surface, when given, says whether Alt helped make the text;
// the keymap, when given, what the key types with no modifiers (else the Qt key stands in).
TranslatedKey translateKey(const QKeyEvent& e, quorrel_surface_t surface = nullptr,
                           const TerminalKeymap* keymap = nullptr);
// What the key types with no modifiers in the layout in use, 0 when it types no character.
std::uint32_t unshiftedCodepointOf(const QKeyEvent& e, const TerminalKeymap* keymap);
// A Shift, Control, Alt, AltGr, Super or Caps Lock key of its own.
bool isModifierKey(const QKeyEvent& e);
// A key that switches the keyboard layout: it is the layout's, never the program's.
bool isLayoutSwitchKey(const QKeyEvent& e);

}  // namespace quorrel::view
