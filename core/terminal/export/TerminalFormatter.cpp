/*
 * Exports a screen by running PageFormatter over each page chunk of the screen or of a selection,
 * then, for VT output, adds the sequences that restore cursor, style and other modes. State is
 * carried from page to page so that the pieces read as one text. When a pin map is given, the
 * bytes written are matched by coordinates in the same order, with a node entry wherever the page
 * changes, and pinOf() turns a byte index back into a cell. The map is appended to and not cleared
 * here.
 */
#include "terminal/export/TerminalFormatter.h"

#include <charconv>
#include <new>

namespace quorrel {

namespace {

std::expected<void, WriteError> writeNumber(ByteWriter& w, std::uint64_t v) noexcept {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return w.write(std::string_view(buf, std::size_t(r.ptr - buf)));
}

}  // namespace

std::optional<Pin> PinMap::pinOf(std::uint64_t i) const noexcept {
    if (i >= coordinates.size()) return std::nullopt;
    PageNode* node = nullptr;
    // Entries are in ascending index order, and the last one that starts at or before i owns the
    // byte. With nodes starting at 0 and 40, byte 39 belongs to the first and byte 40 to the
    // second.
    for (const NodeStart& s : nodes) {
        if (s.index > i) break;
        node = s.node;
    }
    if (!node) return std::nullopt;
    return Pin{node, std::uint16_t(coordinates[i].y), coordinates[i].x, false};
}

// Tells how the selection's start lies relative to its end, in screen coordinates so that the pins
// may be on different pages. A linear selection compares rows first and columns only within one
// row; a single cell counts as forward.
SelectionOrder selectionOrder(const Selection& selection, const Screen& screen) noexcept {
    const ScreenCoord s = screenCoord(screen.pages, selection.start()), e = screenCoord(screen.pages, selection.end());
    if (!selection.rectangle) {
        if (s.row < e.row) return SelectionOrder::forward;
        if (s.row > e.row) return SelectionOrder::reverse;
        return s.col > e.col ? SelectionOrder::reverse : SelectionOrder::forward;
    }
    // A rectangle that is one row or one column wide is never mirrored: an equal row or column
    // falls under plain reverse here or forward at the end. A start at row 5, column 2 with an end
    // at row 3, column 8 is mirrored_reverse.
    if ((s.row > e.row && s.col >= e.col) || (s.row >= e.row && s.col > e.col)) return SelectionOrder::reverse;
    if (s.row > e.row && s.col < e.col) return SelectionOrder::mirrored_reverse;
    if (s.row < e.row && s.col > e.col) return SelectionOrder::mirrored_forward;
    return SelectionOrder::forward;
}

// Row and column count from 1, while the cursor's fields count from 0, so callers add the 1.
std::expected<void, WriteError> TerminalFormatter::writeCursorPosition(ByteWriter& writer, std::uint32_t row,
                                                                       std::uint32_t column) noexcept {
    if (auto r = writer.write("\x1b["); !r) return r;
    if (auto r = writeNumber(writer, row); !r) return r;
    if (auto r = writer.writeByte(';'); !r) return r;
    if (auto r = writeNumber(writer, column); !r) return r;
    return writer.writeByte('H');
}

std::expected<void, WriteError> TerminalFormatter::format(ByteWriter& writer) const noexcept {
    const PageList& list = screen->pages;
    // Growing the pin map can throw, which must not leave this noexcept function, so a refused
    // allocation is reported as a failed write.
    auto grow = [&](auto&& fn) -> std::expected<void, WriteError> {
        try {
            fn();
        } catch (const std::bad_alloc&) {
            return std::unexpected(WriteError::WriteFailed);
        }
        return {};
    };

    if (content && list.first) {
        Pin start{list.first, 0, 0, false};
        Pin end{list.last, std::uint16_t(list.last->header.size.rows - 1),
                std::uint16_t(list.last->header.size.cols - 1), false};
        bool rect = false;
        if (selection) {
            // The corners are ordered whichever way the selection was made, as the iterator below
            // walks downwards.
            start = selection->topLeft(*screen);
            end = selection->bottomRight(*screen);
            rect = selection->rectangle;
        }
        // One wrapper (HTML) and one colour preamble (VT) for the whole export,
        // so that a row break or a soft-wrapped row that crosses two pages
        // reads as it does on the screen.
        bool framingOpen = false;
        PageIterator it{start, {PageIterator::Limit::Kind::row, 0, end}, Direction::down};
        std::optional<TrailingState> trailing;
        while (auto chunk = it.next()) {
            if (chunk->end <= chunk->start) continue;
            // Recorded before the page is formatted, so the index is that of the first byte the
            // page will produce. Chunks in a row from the same node share one entry.
            if (pin_map && (pin_map->nodes.empty() || pin_map->nodes.back().node != chunk->node)) {
                if (auto r = grow([&] { pin_map->nodes.push_back({pin_map->coordinates.size(), chunk->node}); }); !r)
                    return r;
            }
            PageFormatter pf;
            pf.page = &chunk->node->page();
            pf.options = options;
            if (pin_map) pf.pin_map = PageFormatter::PinMapTarget{&pin_map->coordinates, pin_map->coordinates.size()};
            // What one page returns at its end is the starting state of the next, so the order of
            // the pages matters.
            pf.continuation = trailing;
            pf.start_y = chunk->start;
            // The chunk's end is exclusive and end_y is inclusive: rows 0 to 24 become 0 and 23.
            pf.end_y = std::uint16_t(chunk->end - 1);
            pf.rectangle = rect;
            pf.framing_open = &framingOpen;
            // A rectangle has the same columns on every page. Otherwise the start column applies
            // only on the first page and the end column only on the last, with whole rows between.
            if (rect) {
                pf.start_x = start.x;
                pf.end_x = end.x;
            } else {
                pf.start_x = chunk->node == start.node ? start.x : 0;
                if (chunk->node == end.node) pf.end_x = end.x;
            }
            auto r = pf.format(writer);
            if (!r) return std::unexpected(r.error());
            trailing = *r;
        }
        // The closing tag is written only if some page opened the wrapper. Its bytes take the last
        // coordinate, or 0,0 if there is none, so the map stays as long as the output.
        if (framingOpen && options.kind() == FormatEmit::html) {
            const std::size_t before = pin_map ? pin_map->coordinates.size() : 0;
            if (auto r = writer.write(PageFormatter::wrapperClosing); !r) return r;
            if (pin_map) {
                const PinMapCoordinate last = before ? pin_map->coordinates.back() : PinMapCoordinate{};
                if (auto r = grow([&] {
                        pin_map->coordinates.insert(pin_map->coordinates.end(), PageFormatter::wrapperClosing.size(),
                                                    last);
                    });
                    !r)
                    return r;
            }
        }
    }

    if (options.kind() != FormatEmit::vt || !extra.any()) return {};

    // From here on bytes go through the counter, because the map entries for them are added in one
    // step at the end.
    TeeCounter out(writer);
    const Cursor& cursor = screen->cursor;
    if (extra.cursor) {
        const bool lastCol = cursor.x + 1u == screen->pages.cols;
        // A cursor waiting to wrap cannot be restored by a move, as that cancels the wait. The
        // export moves to the last cell and prints it again, which brings the pending wrap back.
        if (cursor.pending_wrap && lastCol && cursor.page_pin) {
            const Cell* cell = cursor.page_cell ? cursor.page_cell : cursor.page_pin->cellPtr();
            // On the second half of a wide character the move must go to its first half. With 80
            // columns and cursor.x 79, a narrow cell gives column 80 and a wide one column 79.
            const std::uint32_t col = cell->wide() == Wide::spacer_tail ? cursor.x : cursor.x + 1u;
            if (auto r = writeCursorPosition(out, cursor.y + 1u, col); !r) return r;
            // No pin map is set here: these bytes are already counted by out and would otherwise
            // be mapped twice.
            PageFormatter pf;
            pf.page = &cursor.page_pin->node->page();
            pf.options = options;
            pf.start_x = cursor.page_pin->x;
            pf.start_y = cursor.page_pin->y;
            pf.end_x = cursor.page_pin->x;
            pf.end_y = cursor.page_pin->y;
            if (auto r = pf.format(out); !r) return std::unexpected(r.error());
        } else if (auto r = writeCursorPosition(out, cursor.y + 1u, cursor.x + 1u); !r) {
            return r;
        }
    }
    // Comes after the cursor step, because a cell printed there brings its own style. Without a
    // palette, indexed colours stay indices for the receiving terminal to look up.
    if (extra.style)
        if (auto r = PageFormatter::writeStyleSgr(cursor.style, nullptr, out); !r) return r;
    // The link is opened and not closed, so text printed later belongs to it. Only an explicit
    // link sends its id; for others the parameter field stays empty.
    if (extra.hyperlink && cursor.hyperlink) {
        const CursorHyperlink& link = *cursor.hyperlink;
        std::expected<void, WriteError> r;
        if (link.kind == HyperlinkKind::explicit_) {
            r = out.write("\x1b]8;id=");
            if (r) r = out.write(link.explicit_id);
            if (r) r = out.writeByte(';');
        } else {
            r = out.write("\x1b]8;;");
        }
        if (r) r = out.write(link.uri);
        if (r) r = out.write("\x1b\\");
        if (!r) return r;
    }
    if (extra.protection && cursor.protected_)
        if (auto r = out.write("\x1b[1\"q"); !r) return r;
    if (extra.kitty_keyboard) {
        // The mask keeps the index within the eight entries. Flags of 5 give ESC[=5;1u, where mode
        // 1 replaces the receiver's flags; 0 writes nothing.
        const std::uint8_t flags = screen->kitty_keyboard.flags[screen->kitty_keyboard.index & 7];
        if (flags != 0) {
            auto r = out.write("\x1b[=");
            if (r) r = writeNumber(out, flags);
            if (r) r = out.write(";1u");
            if (!r) return r;
        }
    }
    if (extra.charsets) {
        static constexpr char intermediates[4] = {'(', ')', '*', '+'};
        for (std::size_t slot = 0; slot < 4; ++slot) {
            const Charset set = screen->charset.charsets[slot];
            if (set == Charset::utf8) continue;
            // The final byte names the set: B for ASCII, A for British and 0 for the remaining
            // one, DEC special graphics. G1 as British is ESC ) A.
            const char final_ = set == Charset::ascii ? 'B' : set == Charset::british ? 'A' : '0';
            const char seq[3] = {'\x1b', intermediates[slot], final_};
            if (auto r = out.write(std::string_view(seq, 3)); !r) return r;
        }
        // The shifts choose which slot serves the lower and the upper half of the codes. Slots not
        // named here leave the string empty.
        std::string_view gl, gr;
        switch (screen->charset.gl) {
        case CharsetSlot::G1: gl = "\x0e"; break;
        case CharsetSlot::G2: gl = "\x1bn"; break;
        case CharsetSlot::G3: gl = "\x1bo"; break;
        default: break;
        }
        switch (screen->charset.gr) {
        case CharsetSlot::G1: gr = "\x1b~"; break;
        case CharsetSlot::G3: gr = "\x1b|"; break;
        default: break;
        }
        if (auto r = out.write(gl); !r) return r;
        if (auto r = out.write(gr); !r) return r;
    }

    // The restoring sequences belong to no cell, so they all take the last mapped coordinate. If
    // no content was mapped, they point to 0,0 of the first page.
    if (pin_map && out.count) {
        PinMapCoordinate c{};
        PageNode* node = list.first;
        if (!pin_map->coordinates.empty() && !pin_map->nodes.empty() &&
            pin_map->nodes.front().index < pin_map->coordinates.size()) {
            c = pin_map->coordinates.back();
            node = pin_map->nodes.back().node;
        }
        return grow([&] {
            if (pin_map->nodes.empty() || pin_map->nodes.back().node != node)
                pin_map->nodes.push_back({pin_map->coordinates.size(), node});
            pin_map->coordinates.insert(pin_map->coordinates.end(), std::size_t(out.count), c);
        });
    }
    return {};
}

// Extracts the selection as plain text with wrapped rows joined. map may be null. Start with an
// empty map if its indices are to match the returned string, since new entries go after old ones.
std::expected<std::string, WriteError> selectionString(const Screen& screen, const Selection& selection, bool trim,
                                                       PinMap* map) noexcept {
    static const CodepointReplacementMap emptyMap;
    TerminalFormatter tf;
    tf.screen = &screen;
    tf.options.emit = FormatEmit::plain;
    tf.options.unwrap = true;
    tf.options.trim = trim;
    tf.options.codepoint_map = &emptyMap;
    tf.selection = selection;
    tf.pin_map = map;
    std::string out;
    {
        StringWriter w(out);
        if (auto r = tf.format(w); !r) return std::unexpected(r.error());
        // The writer must be flushed before out is returned, or text it still holds would be
        // missing.
        if (auto r = w.flush(); !r) return std::unexpected(r.error());
    }
    return out;
}

}  // namespace quorrel
