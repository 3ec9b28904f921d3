#include "QuorrelTerminal/KeyTranslation.h"

#include <utility>

namespace quorrel::view {

namespace {

// XKB key codes (evdev + 8) of the keys whose meaning does not come from their text.
constexpr std::pair<int, std::uint32_t> qtKeys[] = {
    {Qt::Key_Escape, 9},   {Qt::Key_Backspace, 22}, {Qt::Key_Tab, 23},   {Qt::Key_Backtab, 23}, {Qt::Key_Return, 36},
    {Qt::Key_Enter, 104},  {Qt::Key_Space, 65},     {Qt::Key_Home, 110}, {Qt::Key_Up, 111},     {Qt::Key_PageUp, 112},
    {Qt::Key_Left, 113},   {Qt::Key_Right, 114},    {Qt::Key_End, 115},  {Qt::Key_Down, 116},   {Qt::Key_PageDown, 117},
    {Qt::Key_Insert, 118}, {Qt::Key_Delete, 119},   {Qt::Key_F1, 67},    {Qt::Key_F2, 68},      {Qt::Key_F3, 69},
    {Qt::Key_F4, 70},      {Qt::Key_F5, 71},        {Qt::Key_F6, 72},    {Qt::Key_F7, 73},      {Qt::Key_F8, 74},
    {Qt::Key_F9, 75},      {Qt::Key_F10, 76},       {Qt::Key_F11, 95},   {Qt::Key_F12, 96},
};

// evdev codes of the letter keys in QWERTY order of the alphabet a..z.
constexpr std::uint32_t letterCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

quorrel_input_mods_e modsFromQt(Qt::KeyboardModifiers m) {
    int mods = QUORREL_MODS_NONE;
    if (m & Qt::ShiftModifier) mods |= QUORREL_MODS_SHIFT;
    if (m & Qt::ControlModifier) mods |= QUORREL_MODS_CTRL;
    if (m & Qt::AltModifier) mods |= QUORREL_MODS_ALT;
    if (m & Qt::MetaModifier) mods |= QUORREL_MODS_SUPER;
    return static_cast<quorrel_input_mods_e>(mods);
}

std::uint32_t keycodeOf(const QKeyEvent& e) {
    if (e.nativeScanCode() != 0) return e.nativeScanCode();
    for (const auto& [key, code] : qtKeys)
        if (key == e.key()) return code;
    if (e.key() >= Qt::Key_A && e.key() <= Qt::Key_Z) return letterCodes[e.key() - Qt::Key_A] + 8;
    if (e.key() >= Qt::Key_1 && e.key() <= Qt::Key_9) return std::uint32_t(e.key() - Qt::Key_1) + 2 + 8;
    if (e.key() == Qt::Key_0) return 11 + 8;
    return 0;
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
    // Control characters are the core's to encode from the key; only printable text goes along.
    const QString text = e.text();
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7f) {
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
