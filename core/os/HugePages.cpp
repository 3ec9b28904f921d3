#include "os/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quorrel::os {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

}  // namespace

void adviseHugePages(void* p, std::size_t bytes) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (at + bytes) & ~(hugePage - 1);
    if (p == nullptr || end <= begin) return;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace quorrel::os
