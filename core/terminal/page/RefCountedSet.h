#pragma once
// A reference-counted set of values inside a page block: one 16-bit id per
// distinct value, a Robin Hood table of ids, and items indexed by id. Items
// whose count fell to 0 stay as dead items until their id or slot is needed:
// once the id range is used up, a new value takes the id of a dead item, so a
// value costs the same however many came and went before it.
//
// Traits provide: `Value`, `Context`, `itemSize` (the stride of the items),
//   `slotMeta`, `windowScan`, hash(ctx, value), eql(ctx, stored, searched),
//   release(ctx, value&).
// `searched` values may live in another page (the context says which).
//
// With `slotMeta`, each table slot is a 32-bit word: the id and, beside it,
// the probe length, a dead mark and 8 bits of the hash. Probing for an absent
// value then reads one table line and no item, and moving an entry writes
// only the table: a set of many thousand values (a style per cell) costs a
// table line per insertion instead of a random item per displaced entry. An
// item's slot is found again from its hash when it dies or is dropped.
//
// With `windowScan` as well, an add reads the 16 slots from the value's home
// as one window (see SlotWindow.h): the lookup, the slot the value takes and
// the run it pushes on come from masks, and only the slots where a run of
// one home starts are rewritten. Anything the window does not settle (a run
// past its end, a window past the table's end) takes the slot-by-slot path,
// which gives the same table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <type_traits>

#include "terminal/page/Capacity.h"
#include "terminal/page/PageError.h"
#include "terminal/page/SlotWindow.h"

namespace quorrel {

template <class Traits>
class RefCountedSet {
public:
    using Value = typename Traits::Value;
    using Context = typename Traits::Context;
    static constexpr bool slotMeta = Traits::slotMeta;
    static constexpr bool windowed = slotMeta && Traits::windowScan;
    static constexpr std::uint16_t noBucket = 0xFFFF;
    static constexpr std::size_t probeSlots = 32;
    static constexpr std::uint32_t largeTable = 16384;  // slots

    struct ItemWithPsl {
        Value value;
        std::uint16_t bucket;
        std::uint16_t psl;
        std::uint16_t ref;
    };
    struct ItemOnly {
        Value value;
        std::uint16_t placed;  // 1 while the table holds the item
        std::uint16_t ref;
    };
    using Item = std::conditional_t<slotMeta, ItemOnly, ItemWithPsl>;
    static_assert(sizeof(Item) == Traits::itemSize);
    static_assert(!slotMeta || std::is_default_constructible_v<Context>, "slot words find slots by hashing");

    RefCountedSet() = default;
    RefCountedSet(std::uint64_t regionStart, const SetLayout& l) noexcept
        : layout(l), table(std::uint32_t(regionStart)), items(std::uint32_t(regionStart + l.itemsOffset)) {}

    std::optional<std::uint16_t> lookup(std::byte* base, const Context& ctx, const Value& v) const noexcept {
        if (layout.tableCapacity == 0) return std::nullopt;
        return lookupHashed(base, ctx, v, Traits::hash(ctx, v));
    }

    // The hash a value is stored under, with the line of its home slot
    // requested early: an add that follows other work then waits less.
    std::uint64_t prepare(const std::byte* base, const Context& ctx, const Value& v) const noexcept {
        const std::uint64_t h = Traits::hash(ctx, v);
        if (layout.tableCapacity != 0) __builtin_prefetch(base + table + slotBytes * (h & layout.mask));
        return h;
    }

    // Asks for every line of a large table. A new page's block has just been
    // zeroed, and zeroing that much leaves it in memory rather than a cache:
    // a page with a style per cell would wait on memory at the first add to
    // each line. Asked for in order, the lines come at the memory's rate.
    void requestTable(const std::byte* base) const noexcept {
        if constexpr (slotMeta) {
            if (layout.tableCapacity < largeTable) return;
            const std::byte* t = base + table;
            for (std::size_t at = 0; at < std::size_t(layout.tableCapacity) * slotBytes; at += 64)
                __builtin_prefetch(t + at);
        }
    }

    std::expected<std::uint16_t, PageError> add(std::byte* base, const Context& ctx, Value v) noexcept {
        return addHashed(base, ctx, v, layout.tableCapacity != 0 ? Traits::hash(ctx, v) : 0);
    }
    // `h` is the value's hash (from prepare).
    std::expected<std::uint16_t, PageError> addHashed(std::byte* base, const Context& ctx, Value v,
                                                      std::uint64_t h) noexcept {
        // Reclaim dead items at the top of the id range.
        while (next_id > 1 && item(base, std::uint16_t(next_id - 1)).ref == 0) {
            --next_id;
            deleteItem(base, ctx, next_id);
        }
        if (layout.tableCapacity != 0) {
            slot_window::Probe probe;
            const bool inWindow = windowed && probeWindow(base, h, probe);
            if (auto found = inWindow ? findInWindow(base, ctx, v, h, probe) : lookupHashed(base, ctx, v, h)) {
                item(base, *found).ref += 1;
                Traits::release(ctx, v);
                return *found;
            }
            if (psl_stats[probeSlots - 1] != 0) return std::unexpected(PageError::OutOfMemory);
            if (next_id < layout.itemCapacity) {
                auto id = inWindow && probe.placesInWindow() ? placeInWindow(base, ctx, v, next_id, h, probe)
                                                             : insert(base, ctx, v, next_id, h);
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

    void use(std::byte* base, std::uint16_t id) noexcept { useMultiple(base, id, 1); }
    // `n` more references at once (a run of cells taking the same value).
    void useMultiple(std::byte* base, std::uint16_t id, std::uint16_t n) noexcept {
        if (n == 0) return;
        Item& it = item(base, id);
        if (it.ref == 0) {
            // A dead item used again is live again (and counted: its next
            // release counts it out).
            markDead(base, id, false);
            ++living;
        }
        it.ref = std::uint16_t(it.ref + n);
    }
    void release(std::byte* base, std::uint16_t id) noexcept { releaseMultiple(base, id, 1); }
    void releaseMultiple(std::byte* base, std::uint16_t id, std::uint16_t n) noexcept {
        Item& it = item(base, id);
        if (it.ref == n) --living;
        it.ref = std::uint16_t(it.ref - std::min(it.ref, n));
        if (it.ref == 0) markDead(base, id, true);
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
    // A table slot as probing sees it. `fp` and `dead` are kept only with
    // `slotMeta`; without it the probe length lives in the item.
    struct Entry {
        std::uint16_t id = 0;
        std::uint16_t psl = 0;
        std::uint8_t fp = 0;
        bool dead = false;
    };
    static constexpr std::uint32_t deadBit = slot_window::deadMark >> slot_window::pslShift;
    static constexpr std::size_t slotBytes = slotMeta ? 4 : 2;

    // The table: 16-bit ids, or with `slotMeta` 32-bit words (id low, then
    // the probe length and dead mark, then the hash bits).
    std::uint16_t* tab(std::byte* base) const noexcept { return reinterpret_cast<std::uint16_t*>(base + table); }
    std::uint32_t* words(std::byte* base) const noexcept { return reinterpret_cast<std::uint32_t*>(base + table); }
    Item& item(std::byte* base, std::uint16_t id) const noexcept { return reinterpret_cast<Item*>(base + items)[id]; }
    static std::uint8_t fingerprint(std::uint64_t h) noexcept {
        if constexpr (slotMeta) return std::uint8_t(h >> 56);
        return 0;
    }

    Entry read(std::byte* base, std::uint32_t slot) const noexcept {
        Entry e;
        if constexpr (slotMeta) {
            const std::uint32_t w = words(base)[slot];
            e.id = std::uint16_t(w);
            e.psl = std::uint16_t((w >> 16) & 0x3F);
            e.dead = ((w >> 16) & deadBit) != 0;
            e.fp = std::uint8_t(w >> 24);
        } else {
            e.id = tab(base)[slot];
            if (e.id == 0) return e;
            const Item& it = item(base, e.id);
            e.psl = it.psl;
            e.dead = it.ref == 0;
        }
        return e;
    }
    void put(std::byte* base, std::uint32_t slot, const Entry& e) const noexcept {
        if constexpr (slotMeta) {
            words(base)[slot] =
                e.id | (std::uint32_t(e.psl | (e.dead ? deadBit : 0)) << 16) | (std::uint32_t(e.fp) << 24);
        } else {
            tab(base)[slot] = e.id;
            item(base, e.id).bucket = std::uint16_t(slot);
            item(base, e.id).psl = e.psl;
        }
    }
    void clearSlot(std::byte* base, std::uint32_t slot) const noexcept {
        if constexpr (slotMeta) words(base)[slot] = 0;
        else tab(base)[slot] = 0;
    }

    static bool placed(const Item& it) noexcept {
        if constexpr (slotMeta) return it.placed != 0;
        else return it.bucket != noBucket;
    }
    // A new item, as the table now holds it, with no reference yet (not
    // cleared first: that costs a string store per add).
    static void fill(Item& it, const Value& v) noexcept {
        if constexpr (slotMeta) {
            // Field by field: a whole Item built on the stack first is read
            // back across two overlapping stores, which stalls.
            it.value = v;
            it.placed = 1;
            it.ref = 0;
        } else {
            it = Item{};
            it.value = v;
        }
    }
    // Empties an item the table no longer holds; its id stays free.
    static void drop(Item& it) noexcept {
        it = Item{};
        if constexpr (!slotMeta) it.bucket = noBucket;
    }
    // The slot of an item the table holds. Slot words keep no slot in the
    // item: the slot is found from the value's hash, within the longest probe.
    std::uint32_t slotOf(std::byte* base, std::uint16_t id) const noexcept {
        if constexpr (slotMeta) {
            const std::uint64_t h = Traits::hash(Context{}, item(base, id).value);
            for (std::uint32_t i = 0; i <= max_psl; ++i) {
                const std::uint32_t slot = std::uint32_t((h + i) & layout.mask);
                if (std::uint16_t(words(base)[slot]) == id) return slot;
            }
            return noBucket;
        } else {
            return item(base, id).bucket;
        }
    }
    void markDead(std::byte* base, std::uint16_t id, bool dead) const noexcept {
        if constexpr (slotMeta) {
            if (!placed(item(base, id))) return;
            const std::uint32_t slot = slotOf(base, id);
            if (slot == noBucket) return;
            std::uint32_t& w = words(base)[slot];
            w = dead ? (w | (deadBit << 16)) : (w & ~(deadBit << 16));
        }
    }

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
        const std::uint8_t fp = fingerprint(h);
        for (std::uint32_t i = 0; i <= max_psl; ++i) {
            const std::uint32_t slot = std::uint32_t((h + i) & layout.mask);
            const Entry e = read(base, slot);
            if (e.id == 0 || e.psl < i) return std::nullopt;
            if (e.psl == i && e.fp == fp && !e.dead && Traits::eql(ctx, item(base, e.id).value, v)) return e.id;
        }
        return std::nullopt;
    }

    // Reads the window from the home slot of hash h; false when it would
    // pass the end of the table.
    bool probeWindow(std::byte* base, std::uint64_t h, slot_window::Probe& out) const noexcept {
        const std::uint32_t home = std::uint32_t(h & layout.mask);
        if (home + slot_window::width > layout.tableCapacity) return false;
        out = slot_window::probe(slot_window::scan(words(base) + home, fingerprint(h)));
        return out.stop < slot_window::width;
    }

    std::optional<std::uint16_t> findInWindow(std::byte* base, const Context& ctx, const Value& v, std::uint64_t h,
                                              const slot_window::Probe& probe) const noexcept {
        const std::uint32_t* w = words(base) + (h & layout.mask);
        for (std::uint32_t m = probe.candidates; m != 0; m &= m - 1) {
            const auto id = std::uint16_t(slot_window::idOf(w[__builtin_ctz(m)]));
            if (Traits::eql(ctx, item(base, id).value, v)) return id;
        }
        return std::nullopt;
    }

    // Inserts a value known to be absent where the window says, as the
    // slot-by-slot walk would: the value takes `place`; from there each run of
    // one home gives its first entry to the slot after its last, the last run
    // to `end`, whose dead entry (if any) goes with its id free for the value.
    std::uint16_t placeInWindow(std::byte* base, const Context& ctx, const Value& v, std::uint16_t id, std::uint64_t h,
                                const slot_window::Probe& probe) noexcept {
        std::uint32_t* w = words(base) + (h & layout.mask);
        std::uint16_t usedId = id;
        if (const std::uint32_t gone = w[probe.end]; gone != 0) {
            psl_stats[slot_window::pslOf(gone)] -= 1;
            Item& dead = item(base, std::uint16_t(gone));
            Traits::release(ctx, dead.value);
            drop(dead);
            usedId = std::min(std::uint16_t(gone), id);
        }
        if (probe.end != probe.place) {
            std::uint32_t carried = w[probe.place], from = probe.place;
            auto giveTo = [&](std::uint32_t slot) {
                const std::uint32_t psl = slot_window::pslOf(carried);
                psl_stats[psl] -= 1;
                countPsl(std::uint16_t(psl + slot - from));
                const std::uint32_t held = w[slot];
                w[slot] = carried + ((slot - from) << slot_window::pslShift);
                carried = held;
                from = slot;
            };
            for (std::uint32_t s = probe.starts; s != 0; s &= s - 1) giveTo(std::uint32_t(__builtin_ctz(s)));
            giveTo(probe.end);
        }
        fill(item(base, usedId), v);
        put(base, std::uint32_t((h + probe.place) & layout.mask),
            Entry{usedId, std::uint16_t(probe.place), fingerprint(h), false});
        countPsl(std::uint16_t(probe.place));
        return usedId;
    }

    // Whether inserting a value with hash h would place everything within the
    // 32 counted probe lengths and inside the table. Writes nothing.
    bool simulate(std::byte* base, std::uint64_t h) const noexcept {
        std::uint32_t slot = std::uint32_t(h & layout.mask);
        std::uint32_t heldPsl = 0;
        for (std::uint32_t step = 0; step + 1 < layout.tableCapacity; ++step) {
            const Entry res = read(base, slot);
            if (res.id == 0 || takesDeadSlot(res, heldPsl)) return true;
            if (res.psl < heldPsl) heldPsl = res.psl;
            ++heldPsl;
            if (heldPsl >= probeSlots) return false;
            slot = (slot + 1) & layout.mask;
        }
        return false;
    }

    // A dead item's slot is taken only where the entry carried would displace
    // it anyway: entries stay ordered by their home slot along a run, which
    // lookups rely on to stop early. (Taking a poorer dead entry's slot puts a
    // later home before the entries that follow it, and they are lost.)
    static bool takesDeadSlot(const Entry& res, std::uint32_t heldPsl) noexcept {
        return res.dead && res.psl <= heldPsl;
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
        std::uint32_t slot = std::uint32_t(h & layout.mask);
        if (read(base, slot).id == 0) {
            // An empty home slot: nothing to walk or displace.
            fill(item(base, id), v);
            put(base, slot, Entry{id, 0, fingerprint(h), false});
            countPsl(0);
            return id;
        }
        if (!simulate(base, h)) return std::unexpected(PageError::OutOfMemory);
        Entry held{0, 0, fingerprint(h), false};  // id 0: the new value
        std::uint16_t usedId = id;
        std::uint32_t newBucket = noBucket;
        std::uint16_t newPsl = 0;

        auto place = [&](std::uint32_t s) {
            if (held.id == 0) {
                newBucket = s;
                newPsl = held.psl;
            } else {
                put(base, s, held);
            }
            countPsl(held.psl);
        };

        for (std::uint32_t step = 0; step + 1 < layout.tableCapacity; ++step) {
            const Entry res = read(base, slot);
            if (res.id == 0) {
                place(slot);
                break;
            }
            if (takesDeadSlot(res, held.psl)) {
                psl_stats[res.psl] -= 1;
                Item& gone = item(base, res.id);
                Traits::release(ctx, gone.value);
                drop(gone);
                usedId = std::min(res.id, id);
                clearSlot(base, slot);
                place(slot);
                break;
            }
            if (res.psl < held.psl) {
                place(slot);
                psl_stats[res.psl] -= 1;
                held = res;
            }
            ++held.psl;
            slot = (slot + 1) & layout.mask;
        }
        fill(item(base, usedId), v);
        put(base, newBucket, Entry{usedId, newPsl, fingerprint(h), false});
        return usedId;
    }

    void deleteItem(std::byte* base, const Context& ctx, std::uint16_t id) noexcept {
        Item& it = item(base, id);
        if (!placed(it)) return;
        std::uint32_t hole = slotOf(base, id);
        if (hole == noBucket) return;
        psl_stats[read(base, hole).psl] -= 1;
        Traits::release(ctx, it.value);
        clearSlot(base, hole);
        drop(it);
        for (;;) {
            const std::uint32_t nextSlot = (hole + 1) & layout.mask;
            Entry n = read(base, nextSlot);
            if (n.id == 0 || n.psl == 0) break;
            psl_stats[n.psl] -= 1;
            n.psl -= 1;
            psl_stats[n.psl] += 1;
            put(base, hole, n);
            clearSlot(base, nextSlot);
            hole = nextSlot;
        }
        while (max_psl > 0 && psl_stats[max_psl] == 0) --max_psl;
    }
};

}  // namespace quorrel
