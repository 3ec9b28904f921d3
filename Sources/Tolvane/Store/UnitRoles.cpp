#include "Tolvane/Store/UnitRoles.h"

namespace tolvane::UnitRoles {

bool isCommand(const Unit& unit) {
    if (unit.kind == "command") return true;
    return unit.role.value_or("agent") == "lane" && unit.runtime.value_or("").empty();
}

bool isProgrammatic(const Unit& unit) {
    return unit.role.value_or("agent") == "lane" || !unit.parent.value_or("").empty() || unit.kind == "runner";
}

std::string takeoverIdentity(const Unit& unit) {
    return unit.session_id.value_or("unknown") + "|" +
           (unit.started ? formatNumber(*unit.started) : std::string("unknown"));
}

}  // namespace tolvane::UnitRoles
