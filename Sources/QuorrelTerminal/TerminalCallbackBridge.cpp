#include "QuorrelTerminal/TerminalCallbackBridge.h"

namespace quorrel::view {

bool TerminalCallbackBridge::perform(const quorrel_action_s& action) {
    switch (action.tag) {
    case QUORREL_ACTION_RENDER:
        if (onRender) onRender();
        return true;
    case QUORREL_ACTION_CELL_SIZE:
        if (onCellSize) onCellSize(action.action.size.width, action.action.size.height);
        return true;
    case QUORREL_ACTION_MOUSE_SHAPE:
        if (onMouseShape) onMouseShape(action.action.u32);
        return true;
    case QUORREL_ACTION_CHILD_EXITED:
        if (onChildExited) onChildExited(action.action.child_exited.exit_code);
        return true;
    default: return false;
    }
}

}  // namespace quorrel::view
