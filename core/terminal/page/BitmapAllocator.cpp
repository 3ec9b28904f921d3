/*
 * First-fit search over the bitmap words, starting at `hint`, with the winning run's bits set
 * before its block offset is returned. Words below `hint` are always full: allocations move it up
 * past full words and `free` pulls it back. The bitmap itself lives in the block, so each call
 * needs the same block's base.
 */
#include "terminal/page/BitmapAllocator.h"

#include <bit>

namespace quorrel {

namespace {

void setRun(std::uint64_t* w, std::uint64_t first, std::uint64_t k, bool value) {
    for (std::uint64_t i = first; i < first + k;) {
        const std::uint64_t word = i / 64, bit = i % 64;
        const std::uint64_t n = std::min<std::uint64_t>(64 - bit, first + k - i);
        // A shift by 64 is undefined, so a whole word gets its mask directly. With first = 60 and
        // k = 10, the passes cover 4 bits, then 6.
        const std::uint64_t mask = (n == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << n) - 1)) << bit;
        if (value) w[word] |= mask;
        else w[word] &= ~mask;
        i += n;
    }
}

}  // namespace

std::optional<std::uint32_t> BitmapAllocator::alloc(std::byte* base, std::uint64_t nBytes) noexcept {
    const std::uint64_t k = ceilDiv(nBytes, chunkSize_);
    if (k == 0 || k > word_count * 64) return std::nullopt;
    std::uint64_t* w = words(base);
    if (k == 1) return allocOne(w);
    std::optional<std::uint64_t> found;

    if (k <= 64) {
        for (std::uint64_t i = hint; i < word_count && !found; ++i) {
            const std::uint64_t clear = ~w[i];
            if (clear == 0) continue;
            std::uint64_t m = clear;
            // Leaves bit b set only if k free bits start at b. Zeros shift in from the top, so a
            // run of up to 64 chunks never crosses a word. Free bits 01110110 with k = 3 leave
            // only bit 4.
            for (std::uint64_t s = 1; s < k && m; ++s) m &= clear >> s;
            if (m) found = i * 64 + std::uint64_t(std::countr_zero(m));
        }
    } else {
        std::uint64_t i = hint;
        while (i < word_count && !found) {
            const std::uint64_t a = std::uint64_t(std::countl_zero(w[i]));
            if (a == 0) {
                ++i;
                continue;
            }
            // The run starts in the free top bits of word i. For k = 150 and a = 10, it needs two
            // empty words and then 12 low bits.
            std::uint64_t remaining = k - std::min(a, k);
            std::uint64_t j = i + 1;
            bool restart = false;
            while (remaining > 64) {
                if (j >= word_count) return std::nullopt;
                if (w[j] != 0) {
                    // Any run starting before word j's used bit would have to cover it, so the
                    // search resumes here.
                    i = j;
                    restart = true;
                    break;
                }
                remaining -= 64;
                ++j;
            }
            if (restart) continue;
            if (remaining > 0) {
                if (j >= word_count) return std::nullopt;
                if (std::uint64_t(std::countr_zero(w[j])) < remaining) {
                    i = j;
                    continue;
                }
            }
            found = i * 64 + (64 - a);
        }
    }
    if (!found) return std::nullopt;

    setRun(w, *found, k, true);
    while (hint < word_count && w[hint] == ~std::uint64_t{0}) ++hint;
    return std::uint32_t(chunks + *found * chunkSize_);
}

std::optional<std::uint32_t> BitmapAllocator::allocOne(std::uint64_t* w) noexcept {
    // `hint` is the first word with a free chunk, so the first free bit from there is the one the
    // general search would find.
    for (std::uint64_t i = hint; i < word_count; ++i) {
        if (w[i] == ~std::uint64_t{0}) continue;
        const std::uint64_t bit = std::uint64_t(std::countr_one(w[i]));
        w[i] |= std::uint64_t{1} << bit;
        hint = i;
        while (hint < word_count && w[hint] == ~std::uint64_t{0}) ++hint;
        return std::uint32_t(chunks + (i * 64 + bit) * chunkSize_);
    }
    return std::nullopt;
}

void BitmapAllocator::free(std::byte* base, std::uint32_t offset, std::uint64_t nBytes) noexcept {
    const std::uint64_t k = ceilDiv(nBytes, chunkSize_);
    if (k == 0) return;
    // `offset` and `nBytes` must match the allocation, since the bits are cleared unchecked.
    const std::uint64_t first = (offset - chunks) / chunkSize_;
    setRun(words(base), first, k, false);
    if (first / 64 < hint) hint = first / 64;
}

std::uint64_t BitmapAllocator::usedChunks(const std::byte* base) const noexcept {
    const auto* w = reinterpret_cast<const std::uint64_t*>(base + bitmap);
    std::uint64_t n = 0;
    for (std::uint64_t i = 0; i < word_count; ++i) n += std::uint64_t(std::popcount(w[i]));
    return n;
}

}  // namespace quorrel
