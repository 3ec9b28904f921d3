/*
 * Supplies the default dialog read, a coroutine that finishes without touching any state.
 */
#include "Tolvane/Store/ChatSession.h"

namespace tolvane {

QCoro::Task<void> ChatSession::readDialog(TermTarget, std::optional<Blocked>, TolvaneStore*) { co_return; }

}  // namespace tolvane
