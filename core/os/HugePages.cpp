#include "os/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quorrel::os {

void adviseHugePages(void* p, std::size_t bytes) noexcept {
    constexpr std::uintptr_t hugePage = hugePageSize;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (at + bytes) & ~(hugePage - 1);
    if (p == nullptr || end <= begin) return;
#ifdef MADV_HUGEPAGE
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace quorrel::os
