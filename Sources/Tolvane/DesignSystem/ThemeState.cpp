/*
 * Holds the chosen theme and turns it into the look the application draws in. The constructor
 * settles a selection and a light and dark pair from environment and preferences; choose,
 * followAppearance and setPair change them, save them and, when the id is accepted, end in
 * apply(), which recomputes the look, raises the revision and signals. Painting code then reads
 * back: drawingAppearance() gives the current look, and resolved() gives the theme for that side.
 * Until the first apply() the kept look is empty, so drawing follows the system.
 */
#include "Tolvane/DesignSystem/ThemeState.h"

#include "Tolvane/DesignSystem/AppPalette.h"
#include "Tolvane/Platform/Preferences.h"

namespace tolvane {

namespace {

constexpr std::string_view themeKey = "theme";
constexpr std::string_view lightThemeKey = "lightTheme";
constexpr std::string_view darkThemeKey = "darkTheme";
constexpr std::string_view appearanceKey = "appearance";

bool isPreview(const Environment& env) { return equals(env, "TOLVANE_PREVIEW", "1"); }

// Without dark, a theme of either side passes; with it, the theme must also belong to that side.
bool knownTheme(std::string_view id, std::optional<bool> dark = std::nullopt) {
    const AppTheme* theme = AppThemes::find(id);
    return theme && (!dark || theme->isDark == *dark);
}

const AppTheme& builtInDefault(bool dark) {
    // The two defaults are the first two built-in themes; find cannot fail for them.
    return *AppThemes::find(dark ? ThemeState::defaultDarkID : ThemeState::defaultLightID);
}

}  // namespace

std::string_view rawValue(Appearance appearance) {
    switch (appearance) {
    case Appearance::system: return "system";
    case Appearance::light: return "light";
    case Appearance::dark: return "dark";
    }
    return "system";
}

std::optional<Appearance> appearanceFromRaw(std::string_view raw) {
    for (Appearance a : allAppearances) {
        if (rawValue(a) == raw) return a;
    }
    return std::nullopt;
}

// An unrecognised value counts as absent: with the environment set to "blue" and "light" stored,
// the result is light.
Appearance storedAppearance(const Preferences& defaults, const Environment& env) {
    if (auto fromEnv = lookup(env, "TOLVANE_APPEARANCE")) {
        if (auto a = appearanceFromRaw(*fromEnv)) return *a;
    }
    if (auto stored = defaults.string(appearanceKey)) {
        if (auto a = appearanceFromRaw(*stored)) return *a;
    }
    return Appearance::dark;
}

Appearance currentAppearance(const ThemeState& state) {
    return storedAppearance(state.defaults(), state.environment());
}

// The preference is saved before it is followed because apply() reads it back through
// nsAppearance() when the selection names no theme. Saved afterwards, a switch to system would
// still get the previous look.
void setCurrentAppearance(Appearance appearance, ThemeState& state) {
    if (!state.preview()) state.defaults().set(appearanceKey, std::string(rawValue(appearance)));
    state.followAppearance(appearance);
}

ThemeState::ThemeState(Preferences& defaults, Environment env, QObject* parent)
    : QObject(parent), defaults_(defaults), env_(std::move(env)) {
    preview_ = isPreview(env_);

    // Stands in when an appearance is stored but no theme: a stored "light" then starts with
    // tolvane-light.
    std::optional<std::string> guess;
    if (!preview_) {
        if (auto stored = defaults_.string(appearanceKey)) {
            if (*stored == "system") guess = std::string(sync);
            else if (*stored == "light") guess = std::string(defaultLightID);
            else if (*stored == "dark") guess = std::string(defaultDarkID);
        }
    }

    if (auto forced = lookup(env_, "TOLVANE_THEME")) {
        selection_ = std::string(*forced);
    } else if (!preview_) {
        if (auto stored = defaults_.string(themeKey)) selection_ = *stored;
        else if (guess) selection_ = *guess;
        else selection_ = std::string(defaultDarkID);
    } else {
        selection_ = std::string(equals(env_, "TOLVANE_APPEARANCE", "light") ? defaultLightID : defaultDarkID);
    }

    std::optional<std::string> storedLight = preview_ ? std::nullopt : defaults_.string(lightThemeKey);
    std::optional<std::string> storedDark = preview_ ? std::nullopt : defaults_.string(darkThemeKey);
    lightID_ = storedLight.value_or(std::string(defaultLightID));
    darkID_ = storedDark.value_or(std::string(defaultDarkID));

    // Ids from the environment or preferences may name no theme, or one of the wrong side, so they
    // are checked once the sources have been combined.
    if (selection_ != sync && !knownTheme(selection_)) selection_ = std::string(defaultDarkID);
    if (!knownTheme(lightID_, false)) lightID_ = std::string(defaultLightID);
    if (!knownTheme(darkID_, true)) darkID_ = std::string(defaultDarkID);
}

// The instance is never deleted, so references to it stay valid until the process ends.
ThemeState& ThemeState::shared() {
    static ThemeState* instance = [] {
        auto* state = new ThemeState(Preferences::standard(), processEnvironment());
        state->pushesToWindows_ = true;
        return state;
    }();
    return *instance;
}

void ThemeState::write(std::string_view key, std::string_view value) {
    if (!preview_) defaults_.set(key, std::string(value));
}

void ThemeState::setSelection(std::string value) {
    // No signal for the same value, though the callers still save and apply it.
    if (value == selection_) return;
    selection_ = std::move(value);
    Q_EMIT selectionChanged();
}

void ThemeState::choose(std::string_view id) {
    if (id != sync && !knownTheme(id)) return;
    setSelection(std::string(id));
    write(themeKey, id);
    // Must precede apply(), which reads this key to learn that the look follows the system.
    if (id == sync) write(appearanceKey, rawValue(Appearance::system));
    apply();
}

void ThemeState::followAppearance(Appearance appearance) {
    switch (appearance) {
    case Appearance::system: setSelection(std::string(sync)); break;
    case Appearance::light: setSelection(lightID_); break;
    case Appearance::dark: setSelection(darkID_); break;
    }
    write(themeKey, selection_);
    apply();
}

void ThemeState::setPair(std::string_view id, bool dark) {
    if (!knownTheme(id, dark)) return;
    std::string& slot = dark ? darkID_ : lightID_;
    if (slot != id) {
        slot = std::string(id);
        if (dark) Q_EMIT darkIDChanged();
        else Q_EMIT lightIDChanged();
    }
    // Runs even when the slot already held the id, so a default that was never saved becomes a
    // stored choice.
    write(dark ? darkThemeKey : lightThemeKey, id);
    apply();
}

// A selected theme wins whatever side is asked for; dark matters when the selection names no
// theme, as under sync.
const AppTheme& ThemeState::resolved(bool dark) const {
    if (const AppTheme* chosen = AppThemes::find(selection_)) return *chosen;
    if (const AppTheme* paired = AppThemes::find(dark ? darkID_ : lightID_); paired && paired->isDark == dark) {
        return *paired;
    }
    return builtInDefault(dark);
}

std::optional<PlatformAppearance> ThemeState::nsAppearance() const {
    if (const AppTheme* chosen = AppThemes::find(selection_)) {
        return chosen->isDark ? PlatformAppearance::darkAqua : PlatformAppearance::aqua;
    }
    switch (storedAppearance(defaults_, env_)) {
    case Appearance::system: return std::nullopt;
    case Appearance::light: return PlatformAppearance::aqua;
    case Appearance::dark: return PlatformAppearance::darkAqua;
    }
    return std::nullopt;
}

// The look and the revision are stored before the signal, so that listeners reading them see the
// new values.
void ThemeState::apply() {
    std::optional<PlatformAppearance> look = nsAppearance();
    if (equals(env_, "TOLVANE_PREVIEW_CONTRAST", "high")) look = highContrastVariant(look);
    appAppearance_ = look;
    ++revision_;
    // The process's look reaches the application and every window open now; later windows take
    // it as they are built.
    if (pushesToWindows_) applyAppPalette();
    Q_EMIT revisionChanged(revision_);
}

// With no application look, a dark system and increased contrast on, this gives the high-contrast
// variant of darkAqua.
PlatformAppearance drawingAppearance(const ThemeState& state, const SystemAppearance& system) {
    PlatformAppearance look =
        state.appAppearance().value_or(system.prefersDark() ? PlatformAppearance::darkAqua : PlatformAppearance::aqua);
    if (system.increaseContrast()) look = highContrastVariant(look);
    return look;
}

PlatformAppearance drawingAppearance() { return drawingAppearance(ThemeState::shared(), SystemAppearance::shared()); }

}  // namespace tolvane

#include "moc_ThemeState.cpp"
