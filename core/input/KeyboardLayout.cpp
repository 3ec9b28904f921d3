/*
 * Answers whether alt should act as alt when the user has not configured it. A configured value
 * wins without consulting the layout; otherwise `load` asks the source for a name, keeps it and
 * classifies it, and a recognised kind makes alt count.
 */
#include "input/KeyboardLayout.h"

#include "os/Log.h"

namespace quorrel::input {

std::optional<KeyboardLayoutKind> keyboardLayoutKind(std::string_view name) noexcept {
    if (name == "us") return KeyboardLayoutKind::us;
    if (name == "us(intl)") return KeyboardLayoutKind::us_international;
    if (name == "*") return KeyboardLayoutKind::any_xkb;
    return std::nullopt;
}

KeyboardLayout::Source platformKeyboardLayoutSource() {
#if defined(__linux__)
    return [] { return std::optional<std::string>("*"); };
#else
    return {};
#endif
}

std::optional<KeyboardLayoutKind> KeyboardLayout::load() {
    if (!loaded_) {
        std::optional<std::string> current;
        if (source_) current = source_();
        // A missing or empty answer is not stored, so the next call asks again. A name that is
        // stored but not recognised is kept and gives none without a new question.
        if (!current || current->empty()) {
            log::emit(log::Scope::embedded_window, log::Level::warning,
                      "error initializing keymap err=", log::ErrorValue(KeyboardLayoutError::GetInputSourceFailed));
            return std::nullopt;
        }
        name_ = std::move(*current);
        loaded_ = true;
    }
    return keyboardLayoutKind(name_);
}

OptionAsAlt resolveOptionAsAlt(std::optional<OptionAsAlt> configured, InputMods lastMods, KeyboardLayout& layout) {
    if (configured) return *configured;
    if (!(lastMods.bits & InputMods::alt)) return OptionAsAlt::false_;
    return layout.load() ? OptionAsAlt::true_ : OptionAsAlt::false_;
}

InputMods keyTranslationMods(std::optional<OptionAsAlt> configured, InputMods mods, KeyboardLayout& layout) {
    if (!(mods.bits & InputMods::alt)) return mods;
    const OptionAsAlt option = configured ? *configured : (layout.load() ? OptionAsAlt::true_ : OptionAsAlt::false_);
    // The side bit goes with the plain bit, so no `right_alt` is left without `alt`.
    if (altCountsAsAlt(option, mods)) mods.bits &= static_cast<std::uint16_t>(~(InputMods::alt | InputMods::right_alt));
    return mods;
}

}  // namespace quorrel::input
