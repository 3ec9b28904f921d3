#pragma once
// Open-addressing hash maps inside a page block, keyed by a cell's block
// offset. No deleted-slot marks: removal shifts later entries back, so a free
// slot always ends a probe sequence.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>

#include "terminal/WorkMeter.h"
#include "terminal/page/Capacity.h"
#include "terminal/page/PageError.h"
#include "terminal/page/Wyhash.h"

namespace quorrel {

// Extra code points of a grapheme cell: count and block offset of the first.
struct GraphemeEntry {
    std::uint64_t len = 0;
    std::uint32_t offset = 0;
    std::uint32_t pad_ = 0;
};
static_assert(sizeof(GraphemeEntry) == 16);

// Full at `MaxLoadPercent` of its slots; a map of at most `WholeUpTo` slots
// may fill them all (a probe there walks those few slots at most).
template <class V, unsigned MaxLoadPercent, unsigned WholeUpTo = 0>
class CellMap {
public:
    CellMap() = default;
    CellMap(std::uint64_t regionStart, const MapLayout& l) noexcept
        : metadata(std::uint32_t(regionStart + l.metadataOffset)),
          keys(std::uint32_t(regionStart + l.keysOffset)),
          values(std::uint32_t(regionStart + l.valuesOffset)),
          capacity(l.capacity) {}

    std::uint32_t count(const std::byte* base) const noexcept {
        std::uint32_t c;
        std::memcpy(&c, base + metadata - 4, 4);
        return c;
    }
    // The entries it takes before it counts as full.
    std::uint64_t limit() const noexcept {
        return capacity <= WholeUpTo ? capacity : std::uint64_t(capacity) * MaxLoadPercent / 100;
    }
    bool full(const std::byte* base) const noexcept { return capacity == 0 || count(base) >= limit(); }
    // The entries it takes before it is full.
    std::uint64_t room(const std::byte* base) const noexcept {
        return limit() > count(base) ? limit() - count(base) : 0;
    }
    // Three quarters of the way to full.
    bool mostlyFull(const std::byte* base) const noexcept {
        return capacity != 0 && 4 * std::uint64_t(count(base)) >= 3 * limit();
    }

    V* lookup(std::byte* base, std::uint32_t key) const noexcept {
        const auto slot = find(base, key);
        return slot ? &vals(base)[*slot] : nullptr;
    }

    struct GetOrPut {
        V* value;
        bool found_existing;
    };
    std::expected<GetOrPut, PageError> getOrPut(std::byte* base, std::uint32_t key) const noexcept {
        if (capacity == 0) return std::unexpected(PageError::OutOfMemory);
        if (const auto slot = find(base, key)) return GetOrPut{&vals(base)[*slot], true};
        if (full(base)) return std::unexpected(PageError::OutOfMemory);
        return GetOrPut{insertSlot(base, key), false};
    }

    // For a key known to be absent in a map that is not full.
    void insert(std::byte* base, std::uint32_t key, const V& value) const noexcept { *insertSlot(base, key) = value; }

    // `insert` of `n` keys `first`, `first + stride`, ... all with `value`: the cells of a run.
    // The slots of keys a few ahead are fetched while the current one goes in.
    void insertRun(std::byte* base, std::uint32_t first, std::uint32_t stride, std::size_t n,
                   const V& value) const noexcept {
        constexpr std::size_t ahead = 8;  // a power of two
        const std::uint32_t mask = capacity - 1;
        std::uint8_t* md = meta(base);
        std::uint32_t* ks = keyArr(base);
        V* vs = vals(base);
        std::uint64_t probes = 0;
        std::uint64_t hashes[ahead];
        const auto fetch = [&](std::size_t i) {
            const std::uint64_t h = hashKey(first + std::uint32_t(i) * stride);
            hashes[i % ahead] = h;
            const std::uint32_t at = std::uint32_t(h) & mask;
            __builtin_prefetch(md + at, 1);
            __builtin_prefetch(ks + at, 1);
            __builtin_prefetch(vs + at, 1);
        };
        for (std::size_t i = 0; i < std::min(n, ahead); ++i) fetch(i);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t h = hashes[i % ahead];
            if (i + ahead < n) fetch(i + ahead);
            vs[claimSlot(md, ks, mask, first + std::uint32_t(i) * stride, h, probes)] = value;
        }
        probeWork += probes * WorkMeter::mapProbe;
        setCount(base, count(base) + std::uint32_t(n));
    }

    void remove(std::byte* base, std::uint32_t key) const noexcept {
        if (const auto found = find(base, key)) removeSlot(base, *found);
    }
    // Removes the entry whose value `value` (from lookup or getOrPut) is,
    // without looking its key up again.
    void erase(std::byte* base, const V* value) const noexcept { removeSlot(base, std::uint32_t(value - vals(base))); }

    // Visits every entry (key, value).
    template <class F>
    void forEach(std::byte* base, F&& f) const {
        for (std::uint32_t i = 0; i < capacity; ++i)
            if (meta(base)[i] & 0x80) f(keyArr(base)[i], vals(base)[i]);
    }

    std::uint32_t metadata = 0;
    std::uint32_t keys = 0;
    std::uint32_t values = 0;
    std::uint32_t capacity = 0;

private:
    // Empties `slot` and moves later entries of its run back into the gap.
    void removeSlot(std::byte* base, std::uint32_t slot) const noexcept {
        const std::uint32_t mask = capacity - 1;
        std::uint8_t* md = meta(base);
        std::uint32_t* ks = keyArr(base);
        V* vs = vals(base);
        std::uint32_t hole = slot;
        std::uint32_t s = (hole + 1) & mask;
        while (md[s] != 0 && s != slot) {
            probeWork += WorkMeter::mapProbe;
            const std::uint32_t h = std::uint32_t(hashKey(ks[s])) & mask;
            if (((hole - h) & mask) < ((s - h) & mask)) {
                md[hole] = md[s];
                ks[hole] = ks[s];
                vs[hole] = vs[s];
                hole = s;
            }
            s = (s + 1) & mask;
        }
        md[hole] = 0;
        setCount(base, count(base) - 1);
    }

    static std::uint64_t hashKey(std::uint32_t key) noexcept { return Wyhash::hash32(0, key); }
    std::uint8_t* meta(std::byte* base) const noexcept { return reinterpret_cast<std::uint8_t*>(base + metadata); }
    std::uint32_t* keyArr(std::byte* base) const noexcept { return reinterpret_cast<std::uint32_t*>(base + keys); }
    V* vals(std::byte* base) const noexcept { return reinterpret_cast<V*>(base + values); }
    void setCount(std::byte* base, std::uint32_t c) const noexcept { std::memcpy(base + metadata - 4, &c, 4); }

    std::optional<std::uint32_t> find(std::byte* base, std::uint32_t key) const noexcept {
        if (capacity == 0 || count(base) == 0) return std::nullopt;
        const std::uint64_t h = hashKey(key);
        const std::uint32_t mask = capacity - 1;
        const std::uint8_t fp = std::uint8_t(0x80 | (h >> 57));
        std::uint32_t slot = std::uint32_t(h) & mask;
        for (std::uint32_t i = 0; i < capacity; ++i) {
            probeWork += WorkMeter::mapProbe;
            const std::uint8_t m = meta(base)[slot];
            if (m == 0) return std::nullopt;
            if (m == fp && keyArr(base)[slot] == key) return slot;
            slot = (slot + 1) & mask;
        }
        return std::nullopt;
    }

    // Takes the free slot `key`, hashed to `h`, probes to; the slots looked at go in `probes`.
    // Given the arrays, not the map: a store to the metadata bytes could be one to the map's
    // fields, which a run would read again after every cell.
    static std::uint32_t claimSlot(std::uint8_t* md, std::uint32_t* ks, std::uint32_t mask, std::uint32_t key,
                                   std::uint64_t h, std::uint64_t& probes) noexcept {
        std::uint32_t slot = std::uint32_t(h) & mask;
        ++probes;
        while (md[slot] & 0x80) {
            ++probes;
            slot = (slot + 1) & mask;
        }
        md[slot] = std::uint8_t(0x80 | (h >> 57));
        ks[slot] = key;
        return slot;
    }

    V* insertSlot(std::byte* base, std::uint32_t key) const noexcept {
        std::uint64_t probes = 0;
        const std::uint32_t slot = claimSlot(meta(base), keyArr(base), capacity - 1, key, hashKey(key), probes);
        probeWork += probes * WorkMeter::mapProbe;
        setCount(base, count(base) + 1);
        return &vals(base)[slot];
    }
};

// One slot per grapheme chunk. Full at 80 % load, as the link map: a cell's
// entry changes key whenever the cell moves (each cell of a row that insert
// mode shifts), and near the last free slot every probe, and every removal's
// closing of its gap, walks a run of hundreds of slots; at 80 % a lookup
// looks at about 3 slots and a miss at about 13. The page grows instead, so
// its grapheme region holds up to a quarter more than its code points need.
using GraphemeMap = CellMap<GraphemeEntry, 80, 8>;
// Full at 80 % load.
using HyperlinkMap = CellMap<std::uint16_t, 80>;

}  // namespace quorrel
