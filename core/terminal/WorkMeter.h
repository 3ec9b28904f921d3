#pragma once
// Work a terminal does beyond the bytes that asked for it, counted against a
// budget. A few bytes can ask to move a whole region or inflate a large
// image; an owner that feeds streams nobody sees (the tmux viewer's pane
// terminals) sets a meter, and the terminal charges it where the work happens
// and stops a run of such work once the budget is spent.

#include <cstdint>
#include <limits>

namespace quorrel {

// Work below the terminal's operations that neither their bytes nor their
// cells show, in the units of `WorkMeter`, counted on the thread that does
// it: slots the pages' cell maps looked at (a slot or two in a roomy map,
// thousands in a nearly full one) and image placements looked over for rows
// gone, and page blocks zeroed, handed back to the system or faulted in. A
// meter takes it in at its next charge.
inline thread_local std::uint64_t probeWork = 0;
inline thread_local std::uint64_t pageWork = 0;

struct WorkMeter {
    // In cells: one cell written, cleared or copied.
    std::uint64_t used = 0;
    std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();

    // A meter that bounds the time of a hold takes in page work too; one
    // that bounds what a stream may build (a tmux pane's history arriving
    // is page after page) leaves it to the hold's.
    bool takesPageWork = true;

    // Charges `units`, and the hidden work done since the last charge.
    void charge(std::uint64_t units) noexcept {
        ++chargesSinceClock;
        used += units + probeWork;
        probeWork = 0;
        if (takesPageWork && pageWork != 0) {
            used += pageWork;
            pageWork = 0;
            // A page block costs what the system makes it (faulted in, a huge page zeroed): the
            // next look at the pause reads the clock.
            readClockNext();
        }
    }
    bool spent() const noexcept { return used + probeWork + (takesPageWork ? pageWork : 0) > budget; }

    // Where the owner means to end its hold: work that can wait for the next
    // one (answers to a long request) stops here, or once the owner's clock
    // reads `pauseAtNs`. A run carried from look to look (a repeat row by row)
    // is charged what its rows are charged: the clock also ends it where its
    // rows cost more than that.
    std::uint64_t pauseAt = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t pauseAtNs = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t (*clock)(const void* owner) noexcept = nullptr;
    const void* clockOwner = nullptr;
    bool pauseDue() noexcept { return pauseDueByWork() || pauseDueByClock(); }
    bool pauseDueByWork() const noexcept { return used >= pauseAt; }
    // Work its units may misjudge (fresh memory faulted in) asks the clock now and
    // then: once every `chargesPerClockLook` charges, as reading it costs more
    // than a row scrolled or repeated.
    // Once the clock has passed the pause it stays passed: a run that breaks off at a due
    // pause and asks again before it goes on hears the same answer.
    bool pauseDueByClock() noexcept {
        if (clockPassed) return true;
        if (!clock || chargesSinceClock < chargesPerClockLook) return false;
        chargesSinceClock = 0;
        clockPassed = clock(clockOwner) >= pauseAtNs;
        return clockPassed;
    }
    // Work whose cost its units may not show (memory all over, a sort) makes the next look at
    // the pause read the clock.
    void readClockNext() noexcept { chargesSinceClock = chargesPerClockLook; }
    static constexpr std::uint32_t chargesPerClockLook = 8;
    std::uint32_t chargesSinceClock = 0;
    bool clockPassed = false;

    // What other kinds of work cost, in cells.
    // A row moved among its page's rows, and one moved by inserting or
    // deleting lines (with the splits at its margins mended).
    static constexpr std::uint64_t row = 1;
    static constexpr std::uint64_t insertedRow = 2;
    // A row handed to the scrollback by a scroll up: the cursor's row and pins brought to the
    // new last row and the history trimmed, whatever the width (a one-column pane's scrolls
    // cost this and nothing by the cell).
    static constexpr std::uint64_t scrolledRow = 64;
    // A cell shifted along its row one at a time, with its grapheme and link entries.
    static constexpr std::uint64_t shiftedCell = 4;
    // A grapheme entry moved to another cell: out of its page's map and
    // back in, which costs far more than the cell.
    static constexpr std::uint64_t grapheme = 768;
    // An image byte inflated or decoded (into fresh memory, each page of it
    // faulted in).
    static constexpr std::uint64_t imageByte = 2;
    // A grapheme entry made, grown by a code point or dropped by writing
    // over its cell: one way into or out of its page's map. A row then
    // looked over for any entry left is charged by the cell, and a page
    // rebuilt to make room for more by its cells.
    static constexpr std::uint64_t graphemeEntry = 64;
    // A tracked pin a reflow carries: found by its row once, then moved with its cell.
    static constexpr std::uint64_t trackedPin = 16;
    // A column passed looking for the next tab stop.
    static constexpr std::uint64_t tabColumn = 1;
    // A byte of a stream read and acted on, whatever the action: parsing
    // and dispatching cost something even where the action does nothing.
    static constexpr std::uint64_t byte = 2;
    // A cell of a screen resized, counted in the old width and in the new:
    // read, written into a fresh page and its row's attributes carried.
    static constexpr std::uint64_t resizedCell = 2;
    // A cell only looked at (a blank tail a resize passes over): read at a pass's speed, as fast as a clear.
    static constexpr std::uint64_t scannedCell = 1;
    // A slot of a page's grapheme or link map looked at.
    static constexpr std::uint64_t mapProbe = 2;
    // A page's block (hundreds of KiB) zeroed, faulted in, or handed back
    // to the system (which tells every thread's view of memory).
    static constexpr std::uint64_t pageBlock = 1 << 16;
    // A reply queued for the child (made, queued, the io thread woken), and
    // each of its bytes.
    static constexpr std::uint64_t reply = 256;
    static constexpr std::uint64_t replyByte = 1;
    // A capability name looked up.
    static constexpr std::uint64_t capabilityName = 64;
    // A kitty graphics command carried out (parsed, looked up, a placement
    // and its pin kept), beyond its bytes.
    static constexpr std::uint64_t imageCommand = 1024;
};

}  // namespace quorrel
