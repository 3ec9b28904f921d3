/*
 * Checks the scan of a window of packed slot words in two stages. First the SSE2 scan has to give
 * the same result as the word-by-word one on random windows; the seed is fixed, so a failing round
 * comes back on the next run. Then probe() has to turn a scan into the right slots, checked
 * against a table of small windows worked out by hand. In both stages a zero word is an empty
 * slot.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <random>

#include "terminal/page/SlotWindow.h"

namespace quorrel::slot_window {
namespace {

using Window = std::array<std::uint32_t, width>;

std::uint32_t word(std::uint32_t id, std::uint32_t psl, bool dead = false, std::uint8_t fp = 0) {
    return id | (psl << pslShift) | (dead ? deadMark : 0) | (std::uint32_t(fp) << fingerprintShift);
}

#if defined(__SSE2__)
TEST(SlotWindow, VectorMasksAgreeWithTheSlotBySlotOnes) {
    std::mt19937 rng(5);
    for (int n = 0; n < 20000; ++n) {
        Window w{};
        const std::uint8_t fp = std::uint8_t(rng());
        for (std::uint32_t& x : w) {
            const std::uint32_t r = rng();
            if (r % 5 == 0) continue;  // empty
            // Probe lengths near the lane numbers, hash bits often the searched ones.
            const std::uint32_t psl = r % 7 == 0 ? (r >> 8) % 64 : (r >> 8) % 18;
            // The id runs from 1 to 0xFFFE and is never 0, so a filled slot stays distinct from an
            // empty one even when its psl and hash bits are all zero.
            x = word(1 + (r >> 16) % 0xFFFE, psl, r % 3 == 0, r % 4 == 0 ? fp : std::uint8_t(r >> 3));
        }
        ASSERT_EQ(scanVector(w.data(), fp), scanWords(w.data(), fp)) << n;
    }
}
#endif

struct ProbeCase {
    const char* name;
    std::initializer_list<std::uint32_t> words;  // the rest of the window is empty
    // `starts` has a bit for each slot of the pushed run, after its first, where the home (slot
    // number minus psl) changes. With psl 0, 0, 1, 1, 2, 1 the homes are 0, 1, 1, 2, 2, 4; the run
    // begins at slot 1, so bits 3 and 5 are set: 0b101000.
    std::uint32_t candidates, stop, place, end, starts;
};

TEST(SlotWindow, ProbeFindsTheLookupEndThePlaceAndTheRunItPushes) {
    const std::uint8_t fp = 9;
    const ProbeCase cases[] = {
        {"empty home", {}, 0, 0, 0, 0, 0},
        {"own run, then a later home", {word(1, 0, false, fp), word(2, 1), word(3, 0), word(4, 1)}, 0b1, 2, 2, 4, 0},
        {"dead entry of its own home: taken, lookup goes past it",
         {word(1, 0, true, fp), word(2, 1, false, fp), word(3, 0)},
         0b10,
         2,
         0,
         0,
         0},
        {"a dead entry ends the pushed run",
         {word(1, 1), word(2, 0), word(3, 1), word(4, 0), word(5, 1), word(6, 2, true)},
         0,
         1,
         1,
         5,
         0b1000},
        {"runs of three homes pushed on",
         {word(1, 0), word(2, 0), word(3, 1), word(4, 1), word(5, 2), word(6, 1)},
         0,
         1,
         1,
         6,
         0b101000},
        {"a poorer dead entry is taken at once", {word(1, 0), word(2, 0, true)}, 0, 1, 1, 1, 0},
    };
    for (const ProbeCase& c : cases) {
        Window w{};
        std::size_t i = 0;
        for (std::uint32_t x : c.words) w[i++] = x;
        const Probe p = probe(scan(w.data(), fp));
        EXPECT_EQ(p.candidates, c.candidates) << c.name;
        EXPECT_EQ(p.stop, c.stop) << c.name;
        EXPECT_EQ(p.place, c.place) << c.name;
        EXPECT_EQ(p.end, c.end) << c.name;
        EXPECT_EQ(p.starts, c.starts) << c.name;
    }
    // A run filling the window settles nothing.
    Window full{};
    // Each psl is three more than its slot number and no slot is empty, so neither a smaller psl
    // nor a gap can end the search.
    for (std::uint32_t j = 0; j < width; ++j) full[j] = word(j + 1, j + 3);
    EXPECT_EQ(probe(scan(full.data(), fp)).stop, width);
}

}  // namespace
}  // namespace quorrel::slot_window
