#pragma once
// Large buffers backed by huge pages where the kernel allows: fresh memory is
// faulted in a 4 KiB page at a time otherwise, which for an image of a few
// hundred megabytes costs longer than decoding it.

#include <cstddef>
#include <vector>

namespace quorrel::os {

inline constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Only advice: the 2 MiB-aligned part of [p, p + bytes) may get huge pages.
void adviseHugePages(void* p, std::size_t bytes) noexcept;

// Reserves room for `n` elements in `v` and advises huge pages for it.
// Throws what `reserve` throws.
template <class T, class A>
void reserveHuge(std::vector<T, A>& v, std::size_t n) {
    v.reserve(n);
    adviseHugePages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace quorrel::os
