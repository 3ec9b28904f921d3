/*
 * Parses a key cap into modifiers plus one key, and compares that with key events by key code
 * first and by typed character second. onChord ties the two together: it parses the cap once and
 * installs an event filter on the widget, which claims a matching press from Qt's shortcuts and
 * then runs the action.
 */
#include "Tolvane/Keyboard/KeyChord.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <array>

namespace tolvane {

namespace {

struct Named {
    const char16_t* name;
    const char* key;
    int code;
};
// "delete" is the ⌫ key, with the backspace code, not forward delete.
constexpr std::array<Named, 9> names = {{
    {u"⏎", "return", KeyCode::returnKey},
    {u"⎋", "escape", KeyCode::escape},
    {u"⌫", "delete", KeyCode::backspace},
    {u"↑", "up arrow", KeyCode::up},
    {u"↓", "down arrow", KeyCode::down},
    {u"←", "left arrow", KeyCode::left},
    {u"→", "right arrow", KeyCode::right},
    {u"Space", "space", KeyCode::space},
    {u"Tab", "tab", KeyCode::tab},
}};

// The character a named key types, for the comparison of characters.
QString characterOf(const QString& key) {
    if (key == QLatin1String("return")) return QStringLiteral("\r");
    if (key == QLatin1String("escape")) return QStringLiteral("\x1b");
    if (key == QLatin1String("delete")) return QStringLiteral("\x7f");
    if (key == QLatin1String("space")) return QStringLiteral(" ");
    if (key == QLatin1String("tab")) return QStringLiteral("\t");
    // Two UTF-16 units leave room for a surrogate pair. The arrow names are longer and yield
    // nothing, so arrows match by key code alone.
    if (key.size() <= 2 && !key.contains(u' ')) return key;
    return QString();
}

class ChordFilter : public QObject {
public:
    ChordFilter(QWidget* view, std::optional<KeyChord> chord, std::function<void()> action)
        : QObject(view), chord_(std::move(chord)), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Both event types are QKeyEvents, which the cast below relies on. A cap that did not
        // parse lets everything through.
        if (!chord_ || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) return false;
        if (!chord_->matches(keyEvent(*static_cast<QKeyEvent*>(event)))) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the press comes to us, not to a menu shortcut
            return true;
        }
        // From a copy: the action may delete the view, and this filter with it.
        if (const std::function<void()> action = action_) action();
        // Touches no member, since the action may have freed this filter. Auto-repeat is not
        // checked, so holding the chord runs the action again.
        return true;
    }

private:
    std::optional<KeyChord> chord_;
    std::function<void()> action_;
};

}  // namespace

std::optional<KeyChord> KeyChord::parse(const QString& text) {
    // The cap takes part in operator==, so "⌘⇧K" and "⇧⌘K" match the same presses yet compare
    // unequal.
    KeyChord out{text, {}, {}};
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\u2303') out.modifiers.control = true;
        else if (c == u'\u2325') out.modifiers.option = true;
        else if (c == u'\u21E7') out.modifiers.shift = true;
        else if (c == u'\u2318') out.modifiers.command = true;
        else break;
    }
    const QString rest = text.mid(i);
    for (const Named& n : names) {
        if (rest == QString::fromUtf16(n.name)) {
            out.key = QString::fromLatin1(n.key);
            return out;
        }
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    // Exactly one grapheme may remain: a letter with a combining accent passes, while "1–9" or
    // modifiers alone give nothing.
    if (rest.isEmpty() || graphemes.toNextBoundary() != rest.size()) return std::nullopt;
    out.key = rest.toLower();
    return out;
}

bool KeyChord::matches(const KeyEvent& event) const {
    if (Mods::fromFlags(event.flags) != modifiers) return false;
    for (const Named& n : names) {
        if (key == QLatin1String(n.key) && event.keyCode == n.code) return true;
    }
    const QString mine = characterOf(key).toLower();
    // Keypad Enter has code 104, not 36, but matches "return" here through its "\r". Without the
    // empty check an arrow chord would match a press that has no characters.
    return !mine.isEmpty() && event.lowered() == mine;
}

QObject* onChord(QWidget* view, const QString& cap, std::function<void()> action) {
    auto* filter = new ChordFilter(view, KeyChord::parse(cap), std::move(action));
    view->installEventFilter(filter);
    return filter;
}

}  // namespace tolvane
