#pragma once
// Work started with every app so that the first surface does not pay for it.

namespace quorrel::apprt {

// Starts the detached font and renderer warm-up threads; a failed start is only logged.
void startWarmupThreads();

}  // namespace quorrel::apprt
