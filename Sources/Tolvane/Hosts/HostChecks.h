#pragma once

// What the host sheets and the hosts pane show of checks and of a host's runtime sign-ins: a
// plain row per check, the checks ordered by grade with the passed ones folded, and the place
// where the sign-in list of a host goes.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "Tolvane/Model/Inventory.h"

namespace tolvane {

class TolvaneStore;

// One check: its grade, its title (else message, else id), detail and remedy.
QWidget* hostCheckRow(const Check& check, QWidget* parent = nullptr);
// The checks ordered fail, wait, warn, info, pass, the passed ones in a closed disclosure.
QWidget* hostCheckList(const std::vector<Check>& checks, QWidget* parent = nullptr);

namespace HostPanels {
// The runtime sign-in list of a host (loginBlocked false here); none until the app sets it.
using SignIns = std::function<QWidget*(TolvaneStore& store, const std::string& host)>;
SignIns& signIns();
QWidget* signInsFor(TolvaneStore& store, const std::string& host);
}  // namespace HostPanels

}  // namespace tolvane
