#include "os/FreedMemory.h"

#include <cstdlib>

namespace quorrel::os {

void mergeFreedMemory() noexcept {
#if defined(__GLIBC__)
    // A request past the sizes kept per thread and in the small bins makes glibc merge its
    // fast bins first. Volatile, so that the pair is not elided.
    constexpr std::size_t large = 4096;
    void* volatile block = std::malloc(large);
    std::free(block);
#endif
}

}  // namespace quorrel::os
