#pragma once

// The views of other areas that the chat shows: the inbox's decision and dialog cards in its
// notice stack and the launch's session bar in its composer.

#include "Tolvane/Chat/UnitWorkspace.h"

namespace tolvane {

class ShellState;
class TolvaneStore;

namespace ChatPanes {
WorkspacePanes make(TolvaneStore& store, ShellState& shell);
}  // namespace ChatPanes

}  // namespace tolvane
