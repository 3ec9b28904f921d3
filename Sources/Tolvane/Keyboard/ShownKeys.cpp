#include "Tolvane/Keyboard/ShownKeys.h"

#include <QKeyEvent>

#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Keyboard/KeyEvent.h"

namespace tolvane::ShownKeys {

namespace {

// Whether the key pressed in a terminal reaches `id` with `n`: the terminal's own lookup decides,
// as for a real key.
bool terminalRuns(QKeyCombination key, ShortcutID id, int n) {
    const QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    const auto command = Shortcuts::terminalCommand(keyEvent(press, true));
    return command && command->first == id && command->second == n;
}

// Whether the key is the chord's (one item of a ranged one).
bool sameKey(const std::optional<Chord>& chord, QKeyCombination key) {
    if (!chord) return false;
    if (const auto range = chord->digitRange()) {
        for (int d = range->first; d <= range->second; ++d) {
            if (chordKey(chord->mods.display() + QString::number(d)) == key) return true;
        }
        return false;
    }
    return chordKey(chord->text()) == key;
}

// What a text field leaves to the app: never a key without Control or Super, which it types;
// the app's own commands by their chord (the router runs them before the field), what the menus
// bind (the field passes it on to them) and the conversation's keys in its composer. The list's
// keys (⌘C, ⌘Z) are the field's own there.
bool fieldLeaves(QKeyCombination key, ShortcutID id) {
    if (!(key.keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    const Shortcut& row = Shortcuts::find(id);
    const bool chord = sameKey(row.chord, key);
    if ((row.scope == ShortcutScope::global && !row.system) || row.scope == ShortcutScope::chat) {
        if (chord) return true;
    }
    if (id == ShortcutID::fontBigger) return true;  // ⌘+ is ⌘= with Shift
    return row.bindsInMenu && sameKey(row.menuChord ? row.menuChord : row.chord, key);
}

}  // namespace

std::optional<QKeyCombination> pressed(QKeyCombination key, ShortcutID id, KeysAt at, int n) {
    switch (at) {
    case KeysAt::window: return key;
    case KeysAt::field: return fieldLeaves(key, id) ? std::optional(key) : std::nullopt;
    case KeysAt::terminal: {
        const QKeyCombination chord = terminalChord(key);
        // Hold to quit reads its key before anything else, in the terminal too.
        if (id == ShortcutID::quit) return chord;
        if (!terminalRuns(chord, id, n)) return std::nullopt;
        return chord;
    }
    }
    return std::nullopt;
}

std::optional<QString> as(const QString& chord, ShortcutID id, KeysAt at, int n) {
    // A ranged chord (⌘1–9) is tried by the item asked for, or by its first.
    const qsizetype dash = chord.indexOf(u'–');
    QString one = chord;
    int item = 0;
    if (dash > 0) {
        qsizetype start = 0;
        while (start < dash && !chord.at(start).isDigit()) ++start;
        if (start == dash) return std::nullopt;
        item = n > 0 ? n : chord.mid(start, 1).toInt();
        one = chord.left(start) + QString::number(item);
    }
    const auto key = chordKey(one);
    if (!key) return std::nullopt;
    const auto shown = pressed(*key, id, at, item);
    if (!shown) return std::nullopt;
    const QString text = dash > 0 && n == 0 ? chord : one;
    if (shown->keyboardModifiers() == key->keyboardModifiers()) return text;
    // The terminal's Shift goes where the glyphs keep it: before ⌘.
    const qsizetype command = text.indexOf(u'⌘');
    return text.left(command) + u'⇧' + text.mid(command);
}

std::optional<QString> of(ShortcutID id, KeysAt at, int n) {
    const Shortcut& row = Shortcuts::find(id);
    if (row.chord) {
        if (auto shown = as(row.chord->text(), id, at, n)) return shown;
    }
    if (row.bindsInMenu && row.menuChord) {
        if (auto shown = as(row.menuChord->text(), id, at, n)) return shown;
    }
    for (const QString& alternate : row.alternates) {
        if (auto shown = as(alternate, id, at, n)) return shown;
    }
    return std::nullopt;
}

}  // namespace tolvane::ShownKeys
