#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <string_view>

#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/Platform/ProcessEnvironment.h"
#include "Tolvane/Platform/SystemAppearance.h"

namespace tolvane {

class Preferences;

// The appearance preference of the View menu and the command palette.
enum class Appearance { system, light, dark };

inline constexpr Appearance allAppearances[] = {Appearance::system, Appearance::light, Appearance::dark};

std::string_view rawValue(Appearance appearance);
std::optional<Appearance> appearanceFromRaw(std::string_view raw);

// The environment's choice when it names one, else the stored one, else dark.
Appearance storedAppearance(const Preferences& defaults, const Environment& env);

class ThemeState;

// The preference as the given state's defaults and environment hold it.
Appearance currentAppearance(const ThemeState& state);
// Persists the preference (outside preview mode) and follows it.
void setCurrentAppearance(Appearance appearance, ThemeState& state);

// The theme choice: one theme, or "sync" with a light and a dark theme that follow the system.
// It is persisted in the user defaults, except in preview mode, and applying it pushes the
// matching look to the application.
class ThemeState : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view sync = "sync";
    static constexpr std::string_view defaultDarkID = "tolvane-dark";
    static constexpr std::string_view defaultLightID = "tolvane-light";

    // Starts from the stored choice and the environment; writes nothing and applies nothing.
    ThemeState(Preferences& defaults, Environment env, QObject* parent = nullptr);

    // The process's state, from the standard user defaults and the process environment.
    static ThemeState& shared();

    const std::string& selection() const { return selection_; }
    const std::string& lightID() const { return lightID_; }
    const std::string& darkID() const { return darkID_; }
    int revision() const { return revision_; }
    bool preview() const { return preview_; }
    Preferences& defaults() const { return defaults_; }
    const Environment& environment() const { return env_; }

    // "sync" or a theme id; an unknown id is ignored.
    void choose(std::string_view id);
    void followAppearance(Appearance appearance);
    // The theme for one side under "sync"; an unknown id or a theme of the other side is ignored.
    void setPair(std::string_view id, bool dark);

    // Raises the revision; the shared state also pushes the look to the application and to every
    // open window (see appAppearance()).
    void apply();

    // The theme to draw with on a side.
    const AppTheme& resolved(bool dark) const;

    // The look the selection asks for; nothing means: follow the system.
    std::optional<PlatformAppearance> nsAppearance() const;

    // The application's look as the last apply() set it; nothing means: follow the system.
    std::optional<PlatformAppearance> appAppearance() const { return appAppearance_; }

Q_SIGNALS:
    void selectionChanged();
    void lightIDChanged();
    void darkIDChanged();
    // Emitted by every apply(), after the application's look is set. Windows connect here to
    // take the new look and background and repaint; views re-read colours on it.
    void revisionChanged(int revision);

private:
    void setSelection(std::string value);
    void write(std::string_view key, std::string_view value);

    Preferences& defaults_;
    Environment env_;
    bool preview_ = false;
    std::string selection_;
    std::string lightID_;
    std::string darkID_;
    int revision_ = 0;
    std::optional<PlatformAppearance> appAppearance_;
    bool pushesToWindows_ = false;  // only the shared state speaks for the application
};

// The look views draw in now: the application's look, or the system's when it follows the
// system; the system's increased-contrast setting makes it the high-contrast variant.
PlatformAppearance drawingAppearance(const ThemeState& state, const SystemAppearance& system);
PlatformAppearance drawingAppearance();

}  // namespace tolvane
