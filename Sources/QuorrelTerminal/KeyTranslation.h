// Qt key events to the core's key events: the one place a key's action, modifiers, physical
// key and text are decided.
#pragma once

#include <QByteArray>
#include <QKeyEvent>

#include "quorrel.h"

namespace quorrel::view {

struct TranslatedKey {
    quorrel_input_key_s event{};
    QByteArray text;  // owns what event.text points at; re-point after copying
};

quorrel_input_mods_e modsFromQt(Qt::KeyboardModifiers modifiers);
// The XKB key code of a key event: the native scan code when there is one, else a code
// from the Qt key (synthetic events, platforms without scan codes); 0 when unknown.
std::uint32_t keycodeOf(const QKeyEvent& e);
TranslatedKey translateKey(const QKeyEvent& e);

}  // namespace quorrel::view
