#pragma once

// Where the host sheets and the hosts pane put a host's runtime sign-in list: the app sets the
// factory, so sheets shown without it (tests, previews) run no `runtimes ls`.

#include <QWidget>
#include <functional>
#include <string>

namespace tolvane {

class TolvaneStore;

namespace HostPanels {
// The runtime sign-in list of a host (loginBlocked false here); none until the app sets it.
using SignIns = std::function<QWidget*(TolvaneStore& store, const std::string& host)>;
SignIns& signIns();
QWidget* signInsFor(TolvaneStore& store, const std::string& host);
}  // namespace HostPanels

}  // namespace tolvane
