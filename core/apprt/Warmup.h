#pragma once
// Work started with the first app so that the first surface does not pay for it.

namespace quorrel::apprt {

// Starts the detached font and renderer warm-up threads once per process; a failed start is
// only logged.
void startWarmupThreads();
// Blocks until no warm-up thread runs. Freeing an app waits here: the graphics driver loaded by
// a warm-up thread registers its teardown after the exit hook, so waiting at exit is too late.
void waitForWarmupThreads();

}  // namespace quorrel::apprt
