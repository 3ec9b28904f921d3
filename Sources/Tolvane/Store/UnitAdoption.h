#pragma once

// The launch record a running unit is adopted into when its target has none, so the session
// bar shows the unit's runtime, folder and model and can offer the host's models.

#include <QCoroTask>
#include <string>

#include "Tolvane/Model/CreateState.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Store/TermTarget.h"

namespace tolvane {

class TolvaneStore;

// The launch form of a running unit on `host`.
CreateState adoptedForm(const Unit& unit, const std::string& host);

// Stores a submitted launch for `unit` under the target's id unless one is there (an existing
// record is never replaced), then fills in the host's model roster; the task ends once it is in.
QCoro::Task<void> adoptUnit(TolvaneStore& store, TermTarget term, Unit unit);

}  // namespace tolvane
