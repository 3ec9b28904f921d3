#include "QuorrelTerminal/TerminalKey.h"

#include <QString>
#include <unordered_map>

#include "apprt/NativeKeys.h"
#include "input/Key.h"

namespace quorrel::view {

// The view's keys are the core's keys, value for value.
#define QUORREL_TERMINAL_KEY_CHECK(name, core)                                                                      \
    static_assert(                                                                                                  \
        static_cast<std::uint32_t>(TerminalKey::name) + 1 == static_cast<std::uint32_t>(quorrel::input::Key::core), \
        "TerminalKey::" #name " is not the core's " #core);
QUORREL_TERMINAL_KEYS(QUORREL_TERMINAL_KEY_CHECK)
#undef QUORREL_TERMINAL_KEY_CHECK
static_assert(terminalKeyCount + 1 == quorrel::input::keyCount);

namespace {

constexpr std::string_view terminalKeyNames[] = {
#define QUORREL_TERMINAL_KEY_NAME(name, core) #name,
    QUORREL_TERMINAL_KEYS(QUORREL_TERMINAL_KEY_NAME)
#undef QUORREL_TERMINAL_KEY_NAME
};

using KeyCase = TerminalKey;

// The US ANSI characters of the keys up to numpadSubtract.
std::optional<TerminalKeyCharacters> usCharactersOf(TerminalKey key) {
    const auto k = static_cast<int>(key);
    if (k >= int(KeyCase::a) && k <= int(KeyCase::z)) {
        const char32_t lower = U'a' + char32_t(k - int(KeyCase::a));
        return TerminalKeyCharacters{lower, lower - U'a' + U'A'};
    }
    if (k >= int(KeyCase::digit0) && k <= int(KeyCase::digit9)) {
        static constexpr char32_t shifted[] = {U')', U'!', U'@', U'#', U'$', U'%', U'^', U'&', U'*', U'('};
        const int digit = k - int(KeyCase::digit0);
        return TerminalKeyCharacters{U'0' + char32_t(digit), shifted[digit]};
    }
    if (k >= int(KeyCase::numpad0) && k <= int(KeyCase::numpad9))
        return TerminalKeyCharacters{U'0' + char32_t(k - int(KeyCase::numpad0)), std::nullopt};
    switch (key) {
    case KeyCase::backquote: return TerminalKeyCharacters{U'`', U'~'};
    case KeyCase::backslash: return TerminalKeyCharacters{U'\\', U'|'};
    case KeyCase::bracketLeft: return TerminalKeyCharacters{U'[', U'{'};
    case KeyCase::bracketRight: return TerminalKeyCharacters{U']', U'}'};
    case KeyCase::comma: return TerminalKeyCharacters{U',', U'<'};
    case KeyCase::equal: return TerminalKeyCharacters{U'=', U'+'};
    case KeyCase::minus: return TerminalKeyCharacters{U'-', U'_'};
    case KeyCase::period: return TerminalKeyCharacters{U'.', U'>'};
    case KeyCase::quote: return TerminalKeyCharacters{U'\'', U'"'};
    case KeyCase::semicolon: return TerminalKeyCharacters{U';', U':'};
    case KeyCase::slash: return TerminalKeyCharacters{U'/', U'?'};
    case KeyCase::space: return TerminalKeyCharacters{U' ', std::nullopt};
    case KeyCase::numpadAdd: return TerminalKeyCharacters{U'+', std::nullopt};
    case KeyCase::numpadComma: return TerminalKeyCharacters{U',', std::nullopt};
    case KeyCase::numpadDecimal: return TerminalKeyCharacters{U'.', std::nullopt};
    case KeyCase::numpadDivide: return TerminalKeyCharacters{U'/', std::nullopt};
    case KeyCase::numpadEqual: return TerminalKeyCharacters{U'=', std::nullopt};
    case KeyCase::numpadMultiply: return TerminalKeyCharacters{U'*', std::nullopt};
    case KeyCase::numpadParenLeft: return TerminalKeyCharacters{U'(', std::nullopt};
    case KeyCase::numpadParenRight: return TerminalKeyCharacters{U')', std::nullopt};
    case KeyCase::numpadSubtract: return TerminalKeyCharacters{U'-', std::nullopt};
    default: return std::nullopt;
    }
}

struct KeyTables {
    std::unordered_map<char32_t, std::pair<TerminalKey, bool>> byCharacter;
    std::array<std::optional<std::uint32_t>, terminalKeyCount> keycodeOf{};
    std::unordered_map<std::uint32_t, TerminalKey> keyOfCode;

    KeyTables() {
        for (TerminalKey key : allTerminalKeys()) {
            const auto chars = usCharactersOf(key);
            if (!chars) continue;
            byCharacter.try_emplace(chars->unshifted, key, false);
            if (chars->shifted) byCharacter.try_emplace(*chars->shifted, key, true);
        }
        // Every code the core decodes; the core's table holds each key at most once.
        for (std::uint32_t code = 0; code < 256; ++code) {
            const auto core = apprt::keyFromNative(code);
            if (core == input::Key::unidentified) continue;
            const auto key = static_cast<TerminalKey>(static_cast<std::uint32_t>(core) - 1);
            if (keycodeOf[std::size_t(key)]) continue;
            keycodeOf[std::size_t(key)] = code;
            keyOfCode.emplace(code, key);
        }
    }
};

const KeyTables& terminalKeyTables() {
    static const KeyTables t;
    return t;
}

std::string utf8Of(char32_t c) { return QString::fromUcs4(&c, 1).toStdString(); }

}  // namespace

const std::array<TerminalKey, terminalKeyCount>& allTerminalKeys() {
    static const auto all = [] {
        std::array<TerminalKey, terminalKeyCount> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<TerminalKey>(i);
        return keys;
    }();
    return all;
}

std::string_view terminalKeyName(TerminalKey key) { return terminalKeyNames[static_cast<std::size_t>(key)]; }

std::optional<TerminalKey> terminalKeyFromQuorrelKey(std::uint32_t value) {
    if (value == 0 || value > terminalKeyCount) return std::nullopt;
    return static_cast<TerminalKey>(value - 1);
}

std::optional<TerminalKeyCharacters> usLayoutCharacters(TerminalKey key) { return usCharactersOf(key); }

std::optional<std::pair<TerminalKey, bool>> usLayoutKey(char32_t character) {
    const auto& map = terminalKeyTables().byCharacter;
    const auto it = map.find(character);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::optional<TerminalKey> TerminalHardwareKeyRouter::key(std::uint32_t keycode) {
    const auto& map = terminalKeyTables().keyOfCode;
    const auto it = map.find(keycode);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint32_t> TerminalHardwareKeyRouter::keycode(TerminalKey key) {
    return terminalKeyTables().keycodeOf[static_cast<std::size_t>(key)];
}

TerminalInputModifiers TerminalInputModifiers::fromQt(Qt::KeyboardModifiers m) {
    TerminalInputModifiers out;
    if (m & Qt::ShiftModifier) out.rawValue |= shift;
    if (m & Qt::ControlModifier) out.rawValue |= ctrl;
    if (m & Qt::AltModifier) out.rawValue |= alt;
    if (m & Qt::MetaModifier) out.rawValue |= super_;
    if (m & Qt::KeypadModifier) out.rawValue |= num;
    return out;
}

std::optional<TerminalKeyPress> TerminalKeyPress::typing(char32_t character, TerminalInputModifiers modifiers) {
    const auto found = usLayoutKey(character);
    if (!found) return std::nullopt;
    if (found->second) modifiers.rawValue |= TerminalInputModifiers::shift;
    return TerminalKeyPress(found->first, modifiers);
}

std::optional<std::string> TerminalKeyPress::text() const {
    if (modifiers.rawValue & (TerminalInputModifiers::super_ | TerminalInputModifiers::superRight)) return std::nullopt;
    const auto chars = usCharactersOf(key);
    if (!chars) return std::nullopt;
    const bool shifted = modifiers.rawValue & (TerminalInputModifiers::shift | TerminalInputModifiers::shiftRight);
    return utf8Of(shifted && chars->shifted ? *chars->shifted : chars->unshifted);
}

std::uint32_t TerminalKeyPress::unshiftedCodepoint() const {
    const auto chars = usCharactersOf(key);
    return chars ? static_cast<std::uint32_t>(chars->unshifted) : 0;
}

bool TerminalKeyPress::withKeyEvent(quorrel_input_action_e action,
                                    const std::function<bool(const quorrel_input_key_s&)>& body) const {
    quorrel_input_key_s e{};
    e.action = action;
    e.mods = modifiers.quorrelMods();
    // Shift is used up in making the text; nothing else is.
    e.consumed_mods = static_cast<quorrel_input_mods_e>(
        modifiers.rawValue & (TerminalInputModifiers::shift | TerminalInputModifiers::shiftRight));
    e.keycode = TerminalHardwareKeyRouter::keycode(key).value_or(0);
    const auto typed = action == QUORREL_INPUT_RELEASE ? std::nullopt : text();
    e.text = typed ? typed->c_str() : nullptr;
    e.unshifted_codepoint = unshiftedCodepoint();
    e.composing = false;
    return body(e);
}

}  // namespace quorrel::view
