#include "Tolvane/Store/ChatSessionBase.h"

namespace tolvane {

QCoro::Task<void> ChatSessionBase::readDialog(TermTarget, std::optional<Blocked>, TolvaneStore*) { co_return; }

}  // namespace tolvane
