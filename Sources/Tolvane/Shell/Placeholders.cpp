/*
 * Assembles the setup screen and the settings view by filling their parts with factories for the
 * shell's and the hosts' widgets, so neither view has to create those itself.
 */
#include "Tolvane/Shell/Placeholders.h"

#include <QProcess>

#include "Tolvane/DesignSystem/Controls/ControlPainting.h"
#include "Tolvane/Hosts/HostsSettings.h"
#include "Tolvane/Hosts/RuntimeSignInView.h"
#include "Tolvane/Settings/SettingsView.h"
#include "Tolvane/Setup/SetupScreen.h"
#include "Tolvane/Shell/BrandMarks.h"
#include "Tolvane/Store/TolvaneStore.h"

namespace tolvane {

QWidget* makeOnboarding(TolvaneStore& store, int step, QWidget* parent) {
    SetupScreenParts parts;
    parts.mark = [](QWidget* p) { return new PanelMarkView(24, P::TokenName::text, p); };
    // The desktop's default terminal; the command line is fixed.
    parts.openTerminal = [] { QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}); };
    // Holds the store by reference and runs whenever the screen asks for a sign-in view, so the
    // store must outlive the screen.
    parts.signIn = [&store](const std::string& host, const std::string& runtime, QWidget* p) {
        return new RuntimeSignInView(store, host, runtime, {}, p);
    };
    auto* screen = new SetupScreen(store, step, std::move(parts), nullptr, parent);
    screen->setMinimumSize(640, 440);
    return screen;
}

QWidget* makeSettingsView(TolvaneStore& store, QWidget* parent) {
    SettingsParts parts;
    parts.lockup = [](QWidget* p) { return new BrandLockup(24.0 / 13.0, true, P::TokenName::text, p); };
    // Uses the store passed in at the call, so unlike the sign-in factory it captures nothing.
    parts.hostsPane = [](TolvaneStore& s, QWidget* p) { return new HostsSettings(s, p); };
    return new SettingsView(store, std::move(parts), parent);
}

}  // namespace tolvane
