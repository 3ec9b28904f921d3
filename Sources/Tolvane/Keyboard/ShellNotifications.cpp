#include "Tolvane/Keyboard/ShellNotifications.h"

namespace tolvane {

ShellNotifications& ShellNotifications::shared() {
    static ShellNotifications* instance = new ShellNotifications;  // lives for the process
    return *instance;
}

}  // namespace tolvane

#include "moc_ShellNotifications.cpp"
