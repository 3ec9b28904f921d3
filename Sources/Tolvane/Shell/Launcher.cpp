/*
 * Turns a process start into one of three modes: the tmux server, the theme audit or the windowed
 * application. main binds the real functions into Steps, and run picks among them from the
 * arguments and the environment alone, so the same sequence works with substitute steps. The
 * choice falls before runApplication builds its QApplication, on which the theme, the icon and the
 * window then depend.
 */
#include "Tolvane/Shell/Launcher.h"

#include <QApplication>
#include <QIcon>
#include <iostream>
#include <string_view>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/TmuxHost.h"
#include "Tolvane/DesignSystem/AppTheme.h"
#include "Tolvane/DesignSystem/Brand/AppIcons.h"
#include "Tolvane/DesignSystem/ThemeState.h"
#include "Tolvane/Keyboard/ChordText.h"
#include "Tolvane/Platform/Preferences.h"
#include "Tolvane/Shell/PreviewProcess.h"
#include "Tolvane/Shell/SingleInstance.h"
#include "Tolvane/Shell/TolvaneApp.h"

namespace tolvane::Launcher {

// An empty step is skipped, and an empty final step gives exit status 0. The order matters: the
// resource check comes before any mode is chosen, and the tmux argument wins before the
// environment is read.
int run(const std::vector<std::string>& args, const std::function<Environment()>& env, const Steps& steps,
        std::ostream& out) {
    if (steps.checkResources) steps.checkResources();
    for (const std::string& arg : args) {
        // Only the whole word matches, at any position in the list.
        if (arg == "--tmux-server") {
            if (steps.runTmuxServer) steps.runTmuxServer();
            return 0;
        }
    }
    const bool preview = equals(env(), "TOLVANE_PREVIEW", "1");
    if (preview && steps.preparePreview) steps.preparePreview();
    // The audit needs both switches, so TOLVANE_THEME_AUDIT=1 without preview starts the
    // application as usual. Two failures print two lines and then the summary, and give status 3.
    if (preview && equals(env(), "TOLVANE_THEME_AUDIT", "1")) {
        const auto failures = steps.themeFailures ? steps.themeFailures() : std::vector<std::string>{};
        for (const std::string& f : failures) out << f << '\n';
        out << (steps.themeCount ? steps.themeCount() : 0) << " themes · " << failures.size() << " palette failures\n";
        out.flush();
        return failures.empty() ? 0 : 3;
    }
    return steps.runApplication ? steps.runApplication() : 0;
}

void applyStoredIcon(const Preferences& defaults, const Environment& env) {
    AppIconManager::apply(AppIconManager::stored(defaults, env));
}

namespace {

// QApplication keeps a reference to argc, which works because this function's own copy outlives
// app.
int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tolvane"));
    // Closing the last window must not end the event loop by itself: MainWindow ignores the close
    // and emits quitRequested instead.
    QApplication::setQuitOnLastWindowClosed(false);
    installKeyNames(app);

    // A preview is a process of its own beside a running application, never a second launch of it.
    const bool preview = equals(processEnvironment(), "TOLVANE_PREVIEW", "1");
    SingleInstance instance(SingleInstance::defaultPath());
    // A second launch ends here with status 0, before it has touched the theme or built a window.
    if (!preview && instance.activateRunning()) return 0;
    if (!preview) instance.listen();

    ThemeState::shared().apply();
    applyStoredIcon(Preferences::standard(), processEnvironment());

    TolvaneApp tolvane(TolvaneApp::Parts{.env = processEnvironment()});
    // Connected before start, so an activation request delivered while the application starts
    // already has its receiver.
    QObject::connect(&instance, &SingleInstance::activationRequested, &tolvane, &TolvaneApp::reopen);
    tolvane.start();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // A child that goes away must not take the application with it through SIGPIPE.
    Shell::ignoreSigpipe();
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        // Building a std::string from a null pointer is undefined, so null entries are left out.
        if (argv[i]) args.emplace_back(argv[i]);
    }
    Steps steps;
    steps.checkResources = [] { BundledResources::checkIfRequested(); };
    steps.runTmuxServer = [] { TmuxHost::runServer(); };
    steps.preparePreview = [] { PreviewProcess::prepare(processEnvironment()); };
    steps.themeFailures = [] { return AppThemes::validationFailures(); };
    steps.themeCount = [] { return AppThemes::all().size(); };
    steps.runApplication = [argc, argv] { return runApplication(argc, argv); };
    return run(
        args, [] { return processEnvironment(); }, steps, std::cout);
}

}  // namespace tolvane::Launcher
