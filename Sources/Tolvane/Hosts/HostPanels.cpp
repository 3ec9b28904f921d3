/*
 * Holds one process-wide factory for sign-in lists; while it is empty, signInsFor() returns null.
 */
#include "Tolvane/Hosts/HostPanels.h"

namespace tolvane {

HostPanels::SignIns& HostPanels::signIns() {
    static SignIns factory;
    return factory;
}

QWidget* HostPanels::signInsFor(TolvaneStore& store, const std::string& host) {
    return signIns() ? signIns()(store, host) : nullptr;
}

}  // namespace tolvane
