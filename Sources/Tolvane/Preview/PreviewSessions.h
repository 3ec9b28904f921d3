#pragma once

// Preview builders of session launches, and the screens of the launch form and of the unit,
// pane and model sheets.

#include <QCoroTask>
#include <map>
#include <string>

#include "Tolvane/Model/CreateState.h"
#include "Tolvane/Model/Unit.h"
#include "Tolvane/Preview/PreviewSteps.h"

namespace tolvane::PreviewWindow {

namespace PreviewSessions {

// The fresh-session form of the "planner" unit and the new-draft form.
CreateState freshForm(const std::string& host, const Unit& unit);
CreateState draftForm(const TolvaneStore& store);
// Turns "planner" into an idle fresh session with a launch record and opens it.
QCoro::Task<void> freshSession(TolvaneStore& store, ShellState& shell);
// Closes the open unit and shows a new, unsaved session draft.
QCoro::Task<void> newDraft(TolvaneStore& store, ShellState& shell);

// Adds the session and sheet screens to the step table.
void addSteps(std::map<std::string, Step, std::less<>>& steps);

}  // namespace PreviewSessions
}  // namespace tolvane::PreviewWindow
