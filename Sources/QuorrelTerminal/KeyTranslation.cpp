#include "QuorrelTerminal/KeyTranslation.h"

#include <utility>

namespace quorrel::view {

namespace {

// The keys whose meaning does not come from their text.
constexpr std::pair<int, TerminalKey> qtNamedKeys[] = {
    {Qt::Key_Escape, TerminalKey::escape},
    {Qt::Key_Backspace, TerminalKey::backspace},
    {Qt::Key_Tab, TerminalKey::tab},
    {Qt::Key_Backtab, TerminalKey::tab},
    {Qt::Key_Return, TerminalKey::enter},
    {Qt::Key_Enter, TerminalKey::numpadEnter},
    {Qt::Key_Space, TerminalKey::space},
    {Qt::Key_Home, TerminalKey::home},
    {Qt::Key_End, TerminalKey::end},
    {Qt::Key_PageUp, TerminalKey::pageUp},
    {Qt::Key_PageDown, TerminalKey::pageDown},
    {Qt::Key_Up, TerminalKey::arrowUp},
    {Qt::Key_Down, TerminalKey::arrowDown},
    {Qt::Key_Left, TerminalKey::arrowLeft},
    {Qt::Key_Right, TerminalKey::arrowRight},
    {Qt::Key_Insert, TerminalKey::insert},
    {Qt::Key_Delete, TerminalKey::delete_},
    {Qt::Key_CapsLock, TerminalKey::capsLock},
    {Qt::Key_NumLock, TerminalKey::numLock},
    {Qt::Key_ScrollLock, TerminalKey::scrollLock},
    {Qt::Key_Pause, TerminalKey::pause},
    {Qt::Key_Print, TerminalKey::printScreen},
    {Qt::Key_Menu, TerminalKey::contextMenu},
    {Qt::Key_Shift, TerminalKey::shiftLeft},
    {Qt::Key_Control, TerminalKey::controlLeft},
    {Qt::Key_Alt, TerminalKey::altLeft},
    {Qt::Key_Meta, TerminalKey::metaLeft},
};

}  // namespace

quorrel_input_mods_e modsFromQt(Qt::KeyboardModifiers m) { return TerminalInputModifiers::fromQt(m).quorrelMods(); }

std::optional<TerminalKeyPress> keyPressOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    const auto mods = TerminalInputModifiers::fromQt(modifiers);
    for (const auto& [key, terminalKey] : qtNamedKeys)
        if (key == qtKey) return TerminalKeyPress(terminalKey, mods);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F25)
        return TerminalKeyPress(static_cast<TerminalKey>(int(TerminalKey::f1) + (qtKey - Qt::Key_F1)), mods);
    if (qtKey > 0x20 && qtKey < 0x7f) return TerminalKeyPress::typing(QChar(qtKey).toLower().unicode(), mods);
    return std::nullopt;
}

std::optional<TerminalKeyPress> keyPressOf(const QKeyEvent& e) {
    if (e.nativeScanCode() != 0) {
        const auto key = TerminalHardwareKeyRouter::key(e.nativeScanCode());
        if (!key) return std::nullopt;
        return TerminalKeyPress(*key, TerminalInputModifiers::fromQt(e.modifiers()));
    }
    return keyPressOf(e.key(), e.modifiers());
}

std::uint32_t keycodeOf(const QKeyEvent& e) {
    if (e.nativeScanCode() != 0) return e.nativeScanCode();
    const auto press = keyPressOf(e.key(), e.modifiers());
    return press ? TerminalHardwareKeyRouter::keycode(press->key).value_or(0) : 0;
}

namespace {

// A key that stands for an edit or a move (Return, Escape, Backspace, the arrows, F-keys):
// the core encodes it from the key alone, so the control character Qt attaches stays behind.
bool isCommandKey(int qtKey) {
    if (qtKey == Qt::Key_Space) return false;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35) return true;
    for (const auto& [key, terminalKey] : qtNamedKeys)
        if (key == qtKey) return true;
    return false;
}

// The character of an X keysym (Latin-1, the legacy sets such as Cyrillic, and Unicode).
std::optional<char32_t> keysymCharacter(std::uint32_t keysym) {
    const char32_t c = keysymCodepoint(keysym);
    if (c == 0) return std::nullopt;
    return c;
}

// What the key types without Control. The keysym already has Shift and the layout applied
// (Control never changes it); without one the Qt key stands in, cased by Shift.
QString charactersWithoutControl(const QKeyEvent& e) {
    std::optional<char32_t> c = keysymCharacter(e.nativeVirtualKey());
    if (!c && e.key() >= 0x20 && e.key() <= 0xff && e.key() != 0x7f) {
        const QChar q(e.key());
        c = (e.modifiers() & Qt::ShiftModifier) ? q.toUpper().unicode() : q.toLower().unicode();
    }
    if (!c || *c < 0x20 || *c == 0x7f) return {};
    return QString::fromUcs4(&*c, 1);
}

// The text that goes along with a press: a control character that Control made (Ctrl+[
// gives ESC, Ctrl+I a tab) is replaced by the key's own character, so the core decides
// what the chord sends.
QString filteredText(const QKeyEvent& e) {
    if (isCommandKey(e.key())) return {};
    const QString text = e.text();
    if (text.isEmpty()) return {};
    const char32_t first = text.toUcs4().value(0);
    if (text.size() == 1 && (first < 0x20 || first == 0x7f)) return charactersWithoutControl(e);
    return text;
}

}  // namespace

std::uint32_t unshiftedCodepointOf(const QKeyEvent& e, const TerminalKeymap* keymap) {
    if (keymap && e.nativeScanCode() != 0)
        return keymap->unshiftedCodepoint(e.nativeScanCode(), layoutGroupOf(e.nativeModifiers()));
    // Without the key's native data (synthetic events), the Qt key names the character; Qt
    // gives letters in upper case, and a shifted key its shifted symbol, which is what remains.
    const int key = e.key();
    if (key < 0x20 || key >= 0x110000 || (key >= 0x7f && key < 0xa0)) return 0;
    return QChar::toLower(char32_t(key));
}

bool isModifierKey(const QKeyEvent& e) {
    switch (e.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: return true;
    default: return false;
    }
}

bool isLayoutSwitchKey(const QKeyEvent& e) { return isLayoutSwitchKeysym(e.nativeVirtualKey()); }

TranslatedKey translateKey(const QKeyEvent& e, quorrel_surface_t surface, const TerminalKeymap* keymap) {
    TranslatedKey t;
    auto& k = t.event;
    k.action = e.type() == QEvent::KeyRelease ? QUORREL_INPUT_RELEASE
               : e.isAutoRepeat()             ? QUORREL_INPUT_REPEAT
                                              : QUORREL_INPUT_PRESS;
    k.mods = modsFromQt(e.modifiers());
    // What the platform may have used to make the text: everything but Control and Super,
    // and Alt only where it does not count as Alt (never on its own here: AltGr is no Alt).
    const int translation = surface ? int(quorrel_surface_key_translation_mods(surface, k.mods))
                                    : int(k.mods) & ~(QUORREL_MODS_ALT | QUORREL_MODS_ALT_RIGHT);
    k.consumed_mods = static_cast<quorrel_input_mods_e>(
        translation & ~(QUORREL_MODS_CTRL | QUORREL_MODS_CTRL_RIGHT | QUORREL_MODS_SUPER | QUORREL_MODS_SUPER_RIGHT));
    k.keycode = keycodeOf(e);
    if (k.action != QUORREL_INPUT_RELEASE) t.text = filteredText(e).toUtf8();
    k.unshifted_codepoint = unshiftedCodepointOf(e, keymap);
    k.text = t.text.isEmpty() ? nullptr : t.text.constData();
    k.composing = false;
    return t;
}

}  // namespace quorrel::view
