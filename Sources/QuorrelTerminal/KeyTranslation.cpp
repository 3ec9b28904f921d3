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

TranslatedKey translateKey(const QKeyEvent& e) {
    TranslatedKey t;
    auto& k = t.event;
    k.action = e.type() == QEvent::KeyRelease ? QUORREL_INPUT_RELEASE
               : e.isAutoRepeat()             ? QUORREL_INPUT_REPEAT
                                              : QUORREL_INPUT_PRESS;
    k.mods = modsFromQt(e.modifiers());
    k.consumed_mods = QUORREL_MODS_NONE;
    k.keycode = keycodeOf(e);
    // Control characters are the core's to encode from the key; only printable text goes along,
    // and only when the key goes down.
    const QString text = e.text();
    if (k.action != QUORREL_INPUT_RELEASE && !text.isEmpty() && text.at(0).unicode() >= 0x20 &&
        text.at(0).unicode() != 0x7f) {
        t.text = text.toUtf8();
        if (e.modifiers() & Qt::ShiftModifier) k.consumed_mods = QUORREL_MODS_SHIFT;
    }
    const int key = e.key();
    if (key >= 0x20 && key < 0x7f) k.unshifted_codepoint = static_cast<std::uint32_t>(QChar(key).toLower().unicode());
    k.text = t.text.isEmpty() ? nullptr : t.text.constData();
    k.composing = false;
    return t;
}

}  // namespace quorrel::view
