#pragma once
// Ending a terminal's child and its process group without anyone waiting for it. A child
// that ignores the hang-up (or forks what does) takes a second to be killed; closing a
// terminal or quitting never waits that long. One thread of the process hangs the group
// up every 10 ms and kills it after about a second, until the child is reaped and nothing
// of its group runs. The thread is detached: the process's exit never waits on it, and a
// shell spawned for each group keeps the rounds up should the process quit first.

#include <sys/types.h>

#include <optional>

namespace quorrel::childreaper {

// Hands `child` (the caller's own, not reaped yet) over to the reaper thread and returns at
// once; where no thread can be had, ends it here. Returns the wait status when it was
// reaped by this call.
std::optional<int> end(pid_t child) noexcept;

// Ends `child` and its group on the calling thread: what the reaper thread does for each.
std::optional<int> endHere(pid_t child) noexcept;

}  // namespace quorrel::childreaper
