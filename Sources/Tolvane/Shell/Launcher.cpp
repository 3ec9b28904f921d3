#include "Tolvane/Shell/Launcher.h"

#include <cstdio>
#include <string_view>

#include "Tolvane/Bridge/BundledResources.h"
#include "Tolvane/Bridge/Shell.h"
#include "Tolvane/Bridge/TmuxHost.h"

namespace tolvane::Launcher {

int main(int argc, char** argv) {
    // A child that goes away must not take the application with it through SIGPIPE.
    Shell::ignoreSigpipe();

    BundledResources::checkIfRequested();

    for (int i = 0; i < argc; ++i) {
        if (argv[i] && std::string_view(argv[i]) == "--tmux-server") TmuxHost::runServer();
    }

    std::fputs("Tolvane: the application window is not available in this build yet\n", stderr);
    return 1;
}

}  // namespace tolvane::Launcher
