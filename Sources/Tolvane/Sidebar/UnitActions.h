#pragma once

// Stopping a unit and closing it to History, with the way back on the result toast.

#include <QCoroTask>
#include <string>

#include "Tolvane/Model/Unit.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace UnitActions {

// Start the command and return at once; no confirmation is asked.
void stop(const std::string& host, const Unit& unit, TolvaneStore& store);
void close(const std::string& host, const Unit& unit, TolvaneStore& store);
void close(const std::string& host, const Unit& unit, TolvaneStore& store, ShellState& shell);
// Runs "stop" or "close" quietly and shows the result toast: "Restart" after a stop,
// "Bring back" after a close that names a history entry. A failure is the store's toast. A
// closed unit that the detail area showed gives way to the History page of `shell`, where it
// now is.
QCoro::Task<void> run(std::string host, Unit unit, TolvaneStore& store, bool closing, ShellState* shell = nullptr);

}  // namespace UnitActions
}  // namespace tolvane
