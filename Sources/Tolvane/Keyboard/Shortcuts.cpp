#include "Tolvane/Keyboard/Shortcuts.h"

#include <algorithm>

namespace tolvane {

QString Mods::display() const {
    QString out;
    if (control) out += QChar(0x2303);
    if (option) out += QChar(0x2325);
    if (shift) out += QChar(0x21E7);
    if (command) out += QChar(0x2318);
    return out;
}

const std::vector<Shortcut>& Shortcuts::all() {
    static const std::vector<Shortcut> table = {
        {ShortcutID::controlActivate, QStringLiteral("Activate Focused Control"), Chord{QString(QChar(0x2423)), {}},
         Chord{QString(QChar(0x23CE)), {}}},
    };
    return table;
}

const Shortcut& Shortcuts::find(ShortcutID id) {
    const auto& table = all();
    return *std::find_if(table.begin(), table.end(), [id](const Shortcut& s) { return s.id == id; });
}

std::optional<QString> Shortcuts::keyText(ShortcutID id) {
    const Shortcut& row = find(id);
    if (!row.chord) return std::nullopt;
    return row.chord->text();
}

}  // namespace tolvane
