#pragma once
// A reference-counted set of values inside a page block: one 16-bit id per
// distinct value, a Robin Hood table of ids, and items indexed by id. Items
// whose count fell to 0 stay as dead items until their id or slot is needed:
// once the id range is used up, a new value takes the id of a dead item, so a
// value costs the same however many came and went before it.
//
// Traits provide: `Value`, `Context`, `itemSize`,
//   hash(ctx, value), eql(ctx, stored, searched), release(ctx, value&).
// `searched` values may live in another page (the context says which).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>

#include "terminal/page/Capacity.h"
#include "terminal/page/PageError.h"

namespace quorrel {

template <class Traits>
class RefCountedSet {
public:
    using Value = typename Traits::Value;
    using Context = typename Traits::Context;
    static constexpr std::uint16_t noBucket = 0xFFFF;
    static constexpr std::size_t probeSlots = 32;

    struct Item {
        Value value;
        std::uint16_t bucket;
        std::uint16_t psl;
        std::uint16_t ref;
    };
    static_assert(sizeof(Item) == Traits::itemSize);

    RefCountedSet() = default;
    RefCountedSet(std::uint64_t regionStart, const SetLayout& l) noexcept
        : layout(l), table(std::uint32_t(regionStart)), items(std::uint32_t(regionStart + l.itemsOffset)) {}

    std::optional<std::uint16_t> lookup(std::byte* base, const Context& ctx, const Value& v) const noexcept {
        if (layout.tableCapacity == 0) return std::nullopt;
        return lookupHashed(base, ctx, v, Traits::hash(ctx, v));
    }

    std::expected<std::uint16_t, PageError> add(std::byte* base, const Context& ctx, Value v) noexcept {
        // Reclaim dead items at the top of the id range.
        while (next_id > 1 && item(base, std::uint16_t(next_id - 1)).ref == 0) {
            --next_id;
            deleteItem(base, ctx, next_id);
        }
        if (layout.tableCapacity != 0) {
            const std::uint64_t h = Traits::hash(ctx, v);
            if (auto found = lookupHashed(base, ctx, v, h)) {
                item(base, *found).ref += 1;
                Traits::release(ctx, v);
                return *found;
            }
            if (psl_stats[probeSlots - 1] != 0) return std::unexpected(PageError::OutOfMemory);
            if (next_id < layout.itemCapacity) {
                auto id = insert(base, ctx, v, next_id, h);
                if (!id) return std::unexpected(id.error());
                item(base, *id).ref = 1;
                ++living;
                if (*id == next_id) ++next_id;
                return *id;
            }
            if (auto spare = unusedId(base)) {
                // The insertion must fit before the dead item is dropped.
                if (!simulate(base, h)) return std::unexpected(PageError::OutOfMemory);
                deleteItem(base, ctx, *spare);
                auto id = insert(base, ctx, v, *spare, h);
                if (!id) return std::unexpected(id.error());
                item(base, *id).ref = 1;
                ++living;
                return *id;
            }
        }
        const auto threshold = std::uint64_t(static_cast<double>(layout.itemCapacity) * 0.9);
        if (living < threshold) return std::unexpected(PageError::NeedsRehash);
        return std::unexpected(PageError::OutOfMemory);
    }

    // Keeps the value at `id` (the id it had in another page) when it can;
    // returns the id the value got (equal to `id` when kept).
    std::expected<std::uint16_t, PageError> addWithId(std::byte* base, const Context& ctx, Value v,
                                                      std::uint16_t id) noexcept {
        if (id != 0 && id < next_id && layout.tableCapacity != 0) {
            Item& at = item(base, id);
            if (at.ref == 0) {
                const std::uint64_t h = Traits::hash(ctx, v);
                if (auto found = lookupHashed(base, ctx, v, h)) {
                    item(base, *found).ref += 1;
                    Traits::release(ctx, v);
                    return *found;
                }
                if (psl_stats[probeSlots - 1] != 0) return std::unexpected(PageError::OutOfMemory);
                // The insertion must fit before the dead item is dropped.
                if (!simulate(base, h)) return std::unexpected(PageError::OutOfMemory);
                deleteItem(base, ctx, id);
                auto f = insert(base, ctx, v, id, h);
                if (!f) return std::unexpected(f.error());
                item(base, *f).ref += 1;
                ++living;
                return *f;
            }
            if (Traits::eql(ctx, at.value, v)) {
                at.ref += 1;
                Traits::release(ctx, v);
                return id;
            }
        }
        return add(base, ctx, v);
    }

    void use(std::byte* base, std::uint16_t id) noexcept { item(base, id).ref += 1; }
    void release(std::byte* base, std::uint16_t id) noexcept { releaseMultiple(base, id, 1); }
    void releaseMultiple(std::byte* base, std::uint16_t id, std::uint16_t n) noexcept {
        Item& it = item(base, id);
        if (it.ref == n) --living;
        it.ref = std::uint16_t(it.ref - std::min(it.ref, n));
    }

    const Value& get(const std::byte* base, std::uint16_t id) const noexcept {
        return reinterpret_cast<const Item*>(base + items)[id].value;
    }
    std::uint16_t refCount(const std::byte* base, std::uint16_t id) const noexcept {
        return reinterpret_cast<const Item*>(base + items)[id].ref;
    }
    std::uint64_t count() const noexcept { return living; }

    // Drops every dead item, giving back what its value holds (strings in the
    // page); their ids become free for new values.
    void reclaimDead(std::byte* base, const Context& ctx) noexcept {
        for (std::uint16_t id = 1; id < next_id; ++id)
            if (item(base, id).ref == 0) deleteItem(base, ctx, id);
        while (next_id > 1 && item(base, std::uint16_t(next_id - 1)).ref == 0) --next_id;
    }

    // Header, in order.
    std::uint64_t living = 0;
    SetLayout layout;
    std::uint32_t table = 0;
    std::uint32_t items = 0;
    std::uint16_t max_psl = 0;
    std::uint16_t psl_stats[probeSlots] = {};
    std::uint16_t next_id = 1;
    std::uint16_t reuse_from = 1;  // where the search for an unused id goes on

private:
    std::uint16_t* tab(std::byte* base) const noexcept { return reinterpret_cast<std::uint16_t*>(base + table); }
    Item& item(std::byte* base, std::uint16_t id) const noexcept { return reinterpret_cast<Item*>(base + items)[id]; }

    // An id below next_id that holds no live value, searched round from where
    // the last search stopped; nothing when every one is live.
    std::optional<std::uint16_t> unusedId(std::byte* base) noexcept {
        if (next_id <= 1 || living + 1 >= next_id) return std::nullopt;
        std::uint16_t id = reuse_from;
        for (std::uint32_t n = 1; n < next_id; ++n, ++id) {
            if (id >= next_id || id == 0) id = 1;
            if (item(base, id).ref == 0) {
                reuse_from = std::uint16_t(id + 1);
                return id;
            }
        }
        return std::nullopt;
    }

    std::optional<std::uint16_t> lookupHashed(std::byte* base, const Context& ctx, const Value& v,
                                              std::uint64_t h) const noexcept {
        for (std::uint32_t i = 0; i <= max_psl; ++i) {
            const std::uint32_t slot = std::uint32_t((h + i) & layout.mask);
            const std::uint16_t id = tab(base)[slot];
            if (id == 0) return std::nullopt;
            const Item& it = item(base, id);
            if (it.psl < i) return std::nullopt;
            if (it.psl == i && it.ref != 0 && Traits::eql(ctx, it.value, v)) return id;
        }
        return std::nullopt;
    }

    // Whether inserting a value with hash h would place everything within the
    // 32 counted probe lengths and inside the table. Writes nothing.
    bool simulate(std::byte* base, std::uint64_t h) const noexcept {
        std::uint32_t slot = std::uint32_t(h & layout.mask);
        std::uint32_t heldPsl = 0;
        std::uint16_t heldRef = 0;
        for (std::uint32_t step = 0; step + 1 < layout.tableCapacity; ++step) {
            const std::uint16_t tid = tab(base)[slot];
            if (tid == 0) return true;
            const Item& res = item(base, tid);
            if (res.ref == 0) return true;
            if (res.psl < heldPsl || (res.psl == heldPsl && res.ref < heldRef)) {
                heldPsl = res.psl;
                heldRef = res.ref;
            }
            ++heldPsl;
            if (heldPsl >= probeSlots) return false;
            slot = (slot + 1) & layout.mask;
        }
        return false;
    }

    void countPsl(std::uint16_t psl) noexcept {
        psl_stats[psl] += 1;
        if (psl > max_psl) max_psl = psl;
    }

    // Inserts a value known to be absent; returns the id actually used. Fails
    // (changing nothing) when an item would be pushed past the counted probe
    // lengths.
    std::expected<std::uint16_t, PageError> insert(std::byte* base, const Context& ctx, const Value& v,
                                                   std::uint16_t id, std::uint64_t h) noexcept {
        if (!simulate(base, h)) return std::unexpected(PageError::OutOfMemory);
        std::uint16_t* t = tab(base);
        std::uint32_t slot = std::uint32_t(h & layout.mask);
        std::uint16_t held = 0;  // 0: the new value
        std::uint16_t heldPsl = 0, heldRef = 0;
        std::uint16_t usedId = id;
        std::uint16_t newBucket = noBucket, newPsl = 0;

        auto place = [&](std::uint32_t s) {
            if (held == 0) {
                newBucket = std::uint16_t(s);
                newPsl = heldPsl;
            } else {
                Item& it = item(base, held);
                it.bucket = std::uint16_t(s);
                it.psl = heldPsl;
                t[s] = held;
            }
            countPsl(heldPsl);
        };

        for (std::uint32_t step = 0; step + 1 < layout.tableCapacity; ++step) {
            const std::uint16_t tid = t[slot];
            if (tid == 0) {
                place(slot);
                break;
            }
            Item& res = item(base, tid);
            if (res.ref == 0) {
                psl_stats[res.psl] -= 1;
                Traits::release(ctx, res.value);
                res = Item{Value{}, noBucket, 0, 0};
                usedId = std::min(tid, id);
                t[slot] = 0;
                place(slot);
                break;
            }
            if (res.psl < heldPsl || (res.psl == heldPsl && res.ref < heldRef)) {
                const std::uint16_t resPsl = res.psl, resRef = res.ref;
                place(slot);
                psl_stats[resPsl] -= 1;
                held = tid;
                heldPsl = resPsl;
                heldRef = resRef;
            }
            ++heldPsl;
            if (held != 0) item(base, held).psl = heldPsl;
            slot = (slot + 1) & layout.mask;
        }
        t[newBucket] = usedId;
        item(base, usedId) = Item{v, newBucket, newPsl, 0};
        return usedId;
    }

    void deleteItem(std::byte* base, const Context& ctx, std::uint16_t id) noexcept {
        Item& it = item(base, id);
        if (it.bucket == noBucket) return;
        Traits::release(ctx, it.value);
        psl_stats[it.psl] -= 1;
        std::uint16_t* t = tab(base);
        std::uint32_t hole = it.bucket;
        t[hole] = 0;
        it = Item{Value{}, noBucket, 0, 0};
        for (;;) {
            const std::uint32_t nextSlot = (hole + 1) & layout.mask;
            const std::uint16_t nid = t[nextSlot];
            if (nid == 0) break;
            Item& n = item(base, nid);
            if (n.psl == 0) break;
            t[hole] = nid;
            n.bucket = std::uint16_t(hole);
            psl_stats[n.psl] -= 1;
            n.psl -= 1;
            psl_stats[n.psl] += 1;
            hole = nextSlot;
            t[hole] = 0;
        }
        while (max_psl > 0 && psl_stats[max_psl] == 0) --max_psl;
    }
};

}  // namespace quorrel
