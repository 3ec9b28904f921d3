/*
 * Runs the preview window's install step, then returns the launcher's exit code.
 */
#include "Tolvane/Preview/PreviewWindow.h"
#include "Tolvane/Shell/Launcher.h"

int main(int argc, char** argv) {
    tolvane::PreviewWindow::install();
    return tolvane::Launcher::main(argc, argv);
}
