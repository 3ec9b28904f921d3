// The byte stream into a full terminal, in slices, with resizes, full
// resets, the alternate screen, selections, exports and searches between
// them: whatever a child program writes must leave the terminal sound.
#include <memory_resource>
#include <optional>
#include <string>

#include "FuzzDriver.h"
#include "terminal/export/ByteWriter.h"
#include "terminal/export/TerminalFormatter.h"
#include "terminal/export/TerminalSearch.h"
#include "terminal/parser/Stream.h"
#include "terminal/screen/Terminal.h"

using namespace quorrel;
using tolvane_fuzz::Reader;

namespace {

// The column may equal t.cols, one past the last, and the row may lie far below a small grid, so
// callers must handle an empty result. With 40 columns, byte 40 gives column 40.
std::optional<Pin> pinFrom(Terminal& t, Reader& r) {
    const PointTag tag = r.flag() ? PointTag::screen : PointTag::active;
    return t.screen().pages.pin(Point{tag, std::uint16_t(r.byte() % (t.cols + 1)), std::uint32_t(r.byte() % 64)});
}

void exportScreen(Terminal& t, Reader& r, std::optional<Selection> sel) {
    TerminalFormatter f;
    f.screen = &t.screen();
    f.options.emit = FormatEmit(r.byte() % 3);
    f.options.unwrap = r.flag();
    f.options.trim = r.flag();
    f.selection = sel;
    const std::uint8_t extra = r.byte();
    // The six low bits fill the six fields in declaration order; the top two bits are unused.
    f.extra = {bool(extra & 1), bool(extra & 2), bool(extra & 4), bool(extra & 8), bool(extra & 16), bool(extra & 32)};
    PinMap map;
    // The map is optional, so formatting runs both with and without position tracking. It is a
    // local that outlives the format call below.
    if (r.flag()) f.pin_map = &map;
    std::string out;
    StringWriter w(out);
    (void)f.format(w);
    (void)w.flush();
    // The test for empty output also guards the remainder, since out.size() would be a zero
    // divisor. The remainder keeps the index inside the text.
    if (f.pin_map && !out.empty()) (void)map.pinOf(r.u16() % out.size());
}

void select(Terminal& t, Reader& r) {
    Screen& s = t.screen();
    // Both pins are read before either is tested, so a bad first pin takes as many input bytes as
    // a good one.
    const auto a = pinFrom(t, r), b = pinFrom(t, r);
    if (!a || !b) return;
    static constexpr std::uint32_t boundary[] = {' ', '\t', '"', '\'', '(', ')', '[', ']', ':', ',', '|'};
    std::optional<Selection> sel;
    switch (r.byte() % 6) {
    case 0: sel = Selection::init(*a, *b, r.flag()); break;
    case 1: sel = s.selectAll(); break;
    case 2: sel = s.selectLine(*a, std::nullopt); break;
    case 3: sel = s.selectWord(*a, boundary); break;
    case 4: sel = s.selectWordBetween(*a, *b, boundary); break;
    case 5: sel = s.selectOutput(*a); break;
    }
    // Several of the choices above can find nothing to select, and the rest of the function
    // dereferences sel.
    if (!sel) return;
    if (r.flag()) sel->adjust(s, Selection::Adjustment(r.byte() % 10));
    (void)selectionString(s, *sel, r.flag());
    // The selection goes either to the screen, where later operations run after it, or straight
    // into an export.
    if (r.flag()) (void)s.select(sel);
    else exportScreen(t, r, sel);
}

// The first bytes fix the grid size and the scrollback limit; the rest is a list of operations,
// each an opcode byte followed by its own arguments. One terminal, one stream and at most one
// search live through the whole input, so each operation meets the state left by those before it.
void fuzzTerminal(std::span<const std::uint8_t> input) {
    Reader r(input);
    std::pmr::memory_resource* alloc = std::pmr::new_delete_resource();
    Terminal t;
    Terminal::Options o;
    o.cols = std::uint16_t(1 + r.byte() % 40);
    o.rows = std::uint16_t(1 + r.byte() % 12);
    // Scrollback is limited either by rows, 0 to 49, or by bytes, 0 to 65535 * 16 = 1048560. Zero
    // is a possible limit in both.
    if (r.flag()) o.max_scrollback_rows = r.byte() % 50;
    else o.max_scrollback_bytes = std::uint64_t(r.u16()) * 16;
    if (!t.init({}, alloc, o)) return;
    // Cells of 10 x 20 pixels, so image placements have a size.
    t.width_px = t.cols * 10u;
    t.height_px = t.rows * 20u;
    Stream<TerminalStreamHandler> stream(alloc);
    stream.handler.terminal = &t;
    // Replies to queries in the stream, such as the cursor position report, are accepted and
    // dropped.
    stream.handler.write = [](void*, std::span<const std::uint8_t>) {};

    // Kept outside the loop so that a search stays open while writes, resizes and resets change
    // the terminal under it.
    std::optional<TerminalSearch> search;
    while (!r.done()) {
        const std::uint8_t op = r.byte();
        // Remainders 9 to 14 pick a special operation. The other ten of sixteen feed the stream,
        // so most operations write text.
        switch (op % 16) {
        case 9: {
            const std::uint16_t cols = std::uint16_t(1 + r.byte() % 60), rows = std::uint16_t(1 + r.byte() % 20);
            (void)t.resize(alloc, {std::nullopt, cols, rows});
            // Computed from t.cols, not the requested size, because the result of resize is
            // ignored: the cell size holds even if the grid did not change.
            t.width_px = t.cols * 10u;
            t.height_px = t.rows * 20u;
            break;
        }
        case 10: t.resetAll(); break;
        case 11: (void)t.switchScreen(r.flag() ? ScreenKey::alternate : ScreenKey::primary); break;
        case 12: select(t, r); break;
        case 13: exportScreen(t, r, std::nullopt); break;
        case 14: {
            // Without a search no flag byte is read, as the test stops at its first half. With
            // one, the flag decides between replacing it and going on with it.
            if (!search || r.flag()) {
                // deinit needs the terminal, so it must run before the object is dropped.
                if (search) search->deinit(&t);
                search.reset();
                if (auto s = TerminalSearch::init(alloc, r.text(1 + r.byte() % 8))) search.emplace(std::move(*s));
            }
            // Tested again because init may have failed and left no search.
            if (search) search->tick(t, r.flag());
            break;
        }
        // Slices are 1 to 511 bytes long and may cut an escape sequence or a UTF-8 character, so
        // the parser must carry its state over whatever operation comes next.
        default: stream.nextSlice(r.bytes(1 + std::size_t(r.byte()) * 2)); break;
        }
        // Fetched anew after each operation, since the active screen may have changed.
        const Cursor& cur = t.screen().cursor;
        if (cur.x >= t.cols || cur.y >= t.rows) std::abort();  // the cursor stays on the grid
    }
    if (search) search->deinit(&t);
}

// Some literals are split because a hex escape takes in all hex digits after it: "\x1b" followed
// directly by c would be read as \x1bc, not as two characters.
constexpr std::string_view kDictionary[] = {
    "\x1b[",
    "\x1b]",
    "\x1b"
    "P",
    "\x1b_",
    "\x1b\\",
    "\x07",
    "\x1b[?1049h",
    "\x1b[?1049l",
    "\x1b[?7l",
    "\x1b[?7h",
    "\x1b[?2027h",
    "\x1b[?69h",
    "\x1b[4h",
    "\x1b[2J",
    "\x1b[3J",
    "\x1b[r",
    "\x1b[5;10r",
    "\x1b[2;8s",
    "\x1b[@",
    "\x1b[P",
    "\x1b[L",
    "\x1b[M",
    "\x1b[S",
    "\x1b[T",
    "\x1b[X",
    "\x1b[b",
    "\x1b[H",
    "\x1b[999;999H",
    "\x1b[38;2;1;2;3m",
    "\x1b[48;5;200m",
    "\x1b[4:3m",
    "\x1b]8;;http://x\x1b\\",
    "\x1b]8;id=a;http://y\x07",
    "\x1b]8;;\x1b\\",
    "\x1b]133;A\x07",
    "\x1b]133;C\x07",
    "\x1b]52;c;aGk=\x07",
    "\x1b]4;1;rgb:ff/00/00\x07",
    "\x1b]0;title\x07",
    "\x1b#8",
    "\x1b(0",
    "\x1b"
    "N",
    "\x0e",
    "\x1b[>1u",
    "\x1b[<u",
    "\x1b[?u",
    "\x1b[c",
    "\x1b[6n",
    "\x1b[?1000h",
    "\x1b"
    "c",
    "\x1b"
    "7",
    "\x1b"
    "8",
    "\x1b"
    "D",
    "\x1b"
    "M",
    "\t",
    "\r\n",
    "\b",
    "\xe4\xb8\xad",
    "e\xcc\x81",
    "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
    "\xef\xb8\x8f",
    "\xef\xb8\x8e",
    "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7",
    "\xc2\x9b",
    "\xff",
    "\xcc\x88",
    "\x1b[?1048h",
    "\x1b[?47h",
    "\x1b[?3h",
    "\x1b_Ga=T,f=24,s=2,v=2,c=3,r=2;AAAAAAAAAAAAAAAA\x1b\\",
    "\x1b_Ga=T,i=1,s=1,v=1,r=4;AAAAAA==\x1b\\",
    "\x1b_Ga=p,i=1,p=2,P=1\x1b\\",
    "\x1b_Ga=p,i=1,U=1\x1b\\",
    "\x1b_Ga=d,d=A\x1b\\",
    "\x1b_Ga=d,d=p,x=1,y=1\x1b\\",
    "\x1b_Ga=d,d=f,i=1,r=2\x1b\\",
    "\x1b_Ga=f,i=1,s=1,v=1,x=1;AAAAAA==\x1b\\",
    "\x1b_Ga=c,i=1,r=2,c=1,w=1\x1b\\",
    "\x1b_Ga=a,i=1,s=3,c=2\x1b\\",
    "\x1b_Ga=t,i=2,s=2,v=1,m=1;AAAA\x1b\\",
    "\x1b_Gm=0;AAAA\x1b\\",
    "\x1b_25a1;r;cp=e000;AAEAAAAAAAAAAAACAAAANzc3AQIDBAUG\x1b\\",
    "\x1b_25a1;q;cp=e000\x1b\\",
    "\x1b]72;t=a:m=1;x\x07",
    "\x1b]72;t=m:m=0;a b\x07",
};

}  // namespace

int main(int argc, char** argv) { return tolvane_fuzz::run({"terminal", fuzzTerminal, kDictionary, 8192}, argc, argv); }
