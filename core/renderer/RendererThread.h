#pragma once
// What other threads hold of a surface's renderer thread: its wake-up, which
// makes the thread rebuild the frame. Sending it carries nothing, never
// blocks and never fails towards the sender; a wake-up that could not be
// delivered is the renderer's own business.

namespace quorrel {

class RendererWakeup {
public:
    virtual void notify() noexcept = 0;

protected:
    ~RendererWakeup() = default;
};

}  // namespace quorrel
