#pragma once
// The allocator's deferred merging of freed small blocks, done at a chosen moment: glibc
// keeps small frees unmerged until the next large request, which then merges every one
// of them at once (a full table of placements deleted makes that tens of milliseconds of
// whichever hold asks next).

namespace quorrel::os {

// Merges the small blocks freed since the last call (where the allocator defers that);
// costs about one allocation when there are none. Call it with no lock held.
void mergeFreedMemory() noexcept;

}  // namespace quorrel::os
