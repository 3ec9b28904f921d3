/*
 * Supplies default coroutines for reading a dialog and sending a first message; both finish
 * without effect.
 */
#include "Tolvane/Store/ChatSessionBase.h"

namespace tolvane {

QCoro::Task<void> ChatSessionBase::readDialog(TermTarget, std::optional<Blocked>, TolvaneStore*) { co_return; }

QCoro::Task<void> ChatSessionBase::sendFirst(TermTarget, std::string, QPointer<TolvaneStore>) { co_return; }

}  // namespace tolvane
