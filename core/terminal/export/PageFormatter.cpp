/*
 * Turns a range of cells of one page into bytes, row by row from the top. `format` builds a `Job`,
 * whose `run` clips the range, writes the preamble, walks the rows and closes what is still open.
 * Blank rows and cells are only counted; they are written once text turns up, and the rest is
 * returned for the next page. Output passes through `out_`, whose count before and after a write
 * tells how many pin map entries the write needs. Style and link state live in the job, so one job
 * serves one run.
 */
#include "terminal/export/PageFormatter.h"

#include <algorithm>
#include <new>

namespace quorrel {

namespace {

// The content of such a cell is a colour and not a codepoint, which is why callers test this
// before they use `codepoint()`.
bool isBgCell(const Cell& c) noexcept {
    return c.content_tag() == ContentTag::bg_color_palette || c.content_tag() == ContentTag::bg_color_rgb;
}

// Requires `isBgCell(c)`, because a tag other than the palette one is read as RGB.
Style bgCellStyle(const Cell& c) noexcept {
    Style s;
    s.bg_color = c.content_tag() == ContentTag::bg_color_palette ? Color::palette(c.paletteIndex())
                                                                 : Color::rgb(c.rgb().r, c.rgb().g, c.rgb().b);
    return s;
}

// One run of `PageFormatter.format`.
class Job {
public:
    Job(const PageFormatter& f, ByteWriter& w) noexcept : f_(f), page_(*f.page), kind_(f.options.kind()), out_(w) {}

    std::expected<TrailingState, WriteError> run() noexcept;

private:
    using Result = std::expected<void, WriteError>;

    const PageFormatter& f_;
    const Page& page_;
    FormatEmit kind_;
    // Has no buffer, so `count` is exact straight after each write; `mapSince` depends on that.
    TeeCounter out_;
    // Row breaks and blanks owed but not written yet. `run` seeds both from the continuation and
    // returns what remains.
    std::uint64_t pendingRows_ = 0;
    std::uint64_t pendingCells_ = 0;
    Style style_;
    // Id of the style in force. Empty after a background cell, whose style has no id, so that the
    // next cell is compared by value.
    std::optional<std::uint16_t> styleId_ = std::uint16_t{0};
    std::optional<std::uint16_t> link_;

    CoordinateList* coords() const noexcept { return f_.pin_map ? f_.pin_map->coordinates : nullptr; }

    // Gives the bytes written since `before` the coordinate `c`.
    Result mapSince(std::uint64_t before, PinMapCoordinate c) noexcept {
        CoordinateList* list = coords();
        if (!list) return {};
        const std::uint64_t n = out_.count - before;
        if (n == 0) return {};
        try {
            // One entry per byte: a character of two bytes moves the count from 10 to 12 and adds
            // its coordinate twice.
            list->insert(list->end(), std::size_t(n), c);
        } catch (const std::bad_alloc&) {
            // The bytes are already out here, so after this failure the list is shorter than the
            // output.
            return std::unexpected(WriteError::WriteFailed);
        }
        return {};
    }
    PinMapCoordinate lastCoordinate() const noexcept {
        CoordinateList* list = coords();
        return list && !list->empty() ? list->back() : PinMapCoordinate{};
    }

    // A sequence that closes or resets: the bytes take the last coordinate.
    template <class F>
    Result closing(F&& write) noexcept {
        const std::uint64_t before = out_.count;
        if (auto r = write(); !r) return r;
        return mapSince(before, lastCoordinate());
    }
    template <class F>
    Result at(PinMapCoordinate c, F&& write) noexcept {
        const std::uint64_t before = out_.count;
        if (auto r = write(); !r) return r;
        return mapSince(before, c);
    }

    // Decides which cells are held back. Plain text cannot show a background, so such cells are
    // blanks there, and a space is one only with `trim`. VT and HTML hold back just narrow,
    // unstyled cells without a codepoint; a real space is written even with `trim`.
    bool isBlank(const Cell& c) const noexcept {
        if (kind_ == FormatEmit::plain) {
            if (isBgCell(c)) return true;
            const std::uint32_t cp = c.codepoint();
            return cp == 0 || (f_.options.trim && cp == ' ');
        }
        return !isBgCell(c) && c.codepoint() == 0 && c.style_id() == 0 && c.wide() == Wide::narrow;
    }

    // Also sets the tracked style back to the default. Otherwise `changeStyle` would see an
    // unchanged id on the next row and not open the style again.
    Result closeOpenStyle() noexcept {
        if (style_.isDefault()) return {};
        Result r = kind_ == FormatEmit::vt ? closing([&] { return PageFormatter::writeReset(out_); })
                                           : closing([&] { return out_.write(PageFormatter::styleDivisionClosing); });
        style_ = Style{};
        styleId_ = 0;
        return r;
    }

    Result writeRowBreaks() noexcept {
        if (pendingRows_ == 0) return {};
        if (kind_ != FormatEmit::plain)
            if (auto r = closeOpenStyle(); !r) return r;
        const std::string_view brk = kind_ == FormatEmit::vt ? "\r\n" : "\n";
        PinMapCoordinate first{};
        // Entries before `first_index` belong to earlier pages, so their rows mean nothing here.
        // Without an entry of this page, counting starts at (0, 0).
        if (CoordinateList* list = coords(); list && !list->empty() && list->size() > f_.pin_map->first_index)
            first = list->back();
        // The first break belongs to the last cell written, the others to column 0 of the rows
        // below. With the last entry at (7, 3) and three breaks owed, they get (7, 3), (0, 4) and
        // (0, 5).
        for (std::uint64_t k = 0; k < pendingRows_; ++k) {
            const PinMapCoordinate c = k == 0 ? first : PinMapCoordinate{0, std::uint32_t(first.y + k)};
            if (auto r = at(c, [&] { return out_.write(brk); }); !r) return r;
        }
        pendingRows_ = 0;
        return {};
    }

    // `x` and `y` are the cell about to be written; the blanks are mapped to the cells just before
    // it.
    Result writeBlanks(std::uint16_t x, std::uint16_t y) noexcept {
        if (pendingCells_ == 0) return {};
        const std::uint64_t cols = page_.size.cols;
        const std::uint64_t here = std::uint64_t(y) * cols + x;
        for (std::uint64_t i = 0; i < pendingCells_; ++i) {
            const std::uint64_t back = pendingCells_ - i;
            // With 80 columns, three blanks before (5, 2) count back from 165 and land on 162 to
            // 164, which is columns 2 to 4 of row 2. A continuation may owe more blanks than there
            // are cells before this one; the surplus maps to (0, 0).
            const std::uint64_t lin = back > here ? 0 : here - back;
            const PinMapCoordinate c{std::uint16_t(lin % cols), std::uint32_t(lin / cols)};
            if (auto r = at(c, [&] { return out_.writeByte(' '); }); !r) return r;
        }
        pendingCells_ = 0;
        return {};
    }

    Result changeStyle(const Cell& cell, PinMapCoordinate c) noexcept {
        const bool bg = isBgCell(cell);
        if (!bg && styleId_ && *styleId_ == cell.style_id()) return {};
        const Style next = bg                     ? bgCellStyle(cell)
                           : cell.style_id() == 0 ? Style{}
                                                  : page_.styles.get(page_.memory, cell.style_id());
        // When both cells have ids, the ids are known to differ here. If either is a background
        // cell the values decide, so a run of cells with one background shares one sequence.
        const bool same = (bg || !styleId_) && Style::eql(next, style_);
        if (!same) {
            if (kind_ == FormatEmit::vt) {
                if (next.isDefault()) {
                    if (!style_.isDefault())
                        if (auto r = closing([&] { return PageFormatter::writeReset(out_); }); !r) return r;
                } else if (auto r = at(c, [&] { return PageFormatter::writeStyleSgr(next, f_.options.palette, out_); });
                           !r) {
                    return r;
                }
            } else {
                // The old division is closed before the next one opens, so style divisions do not
                // nest.
                if (!style_.isDefault())
                    if (auto r = closing([&] { return out_.write(PageFormatter::styleDivisionClosing); }); !r) return r;
                if (!next.isDefault())
                    if (auto r =
                            at(c, [&] { return PageFormatter::openStyleDivision(f_.options.palette, next, out_); });
                        !r)
                        return r;
            }
        }
        style_ = next;
        styleId_ = bg ? std::nullopt : std::optional<std::uint16_t>(cell.style_id());
        return {};
    }

    // Compares link ids, so neighbouring cells of one link share an anchor, and a cell without a
    // link ends it.
    Result changeLink(const Cell& cell, PinMapCoordinate c) noexcept {
        std::optional<std::uint16_t> next;
        if (cell.hyperlink()) next = page_.lookupHyperlink(&cell);
        if (next == link_) return {};
        if (link_)
            if (auto r = closing([&] { return out_.write(PageFormatter::linkClosing); }); !r) return r;
        link_ = next;
        if (next) return at(c, [&] { return PageFormatter::openLink(page_.hyperlinkUri(*next), out_); });
        return {};
    }

    Result writeCodepoint(std::uint32_t cp) noexcept {
        if (kind_ == FormatEmit::html) return PageFormatter::writeHtmlCodepoint(cp, out_);
        char buf[4];
        return out_.write(std::string_view(buf, encodeUtf8(cp, buf)));
    }

    // One codepoint through the replacement map (replacements are not looked up again).
    Result writeMapped(std::uint32_t cp) noexcept {
        const CodepointReplacementMap* map = f_.options.codepoint_map;
        const CodepointReplacementMap::Entry* e = map ? map->find(cp) : nullptr;
        if (!e) return writeCodepoint(cp);
        if (auto* single = std::get_if<std::uint32_t>(&e->replacement)) return writeCodepoint(*single);
        const std::string& text = std::get<std::string>(e->replacement);
        // Sent on codepoint by codepoint, so in HTML the replacement is treated like cell text. A
        // text of length zero leaves no bytes for the cell.
        for (std::size_t i = 0; i < text.size();) {
            std::uint32_t decoded = 0;
            std::size_t len = decodeUtf8(text, i, decoded);
            i += len;
            if (auto r = writeCodepoint(decoded); !r) return r;
        }
        return {};
    }

    // Decodes one character of `s` at `i`; a bad sequence is U+FFFD of one byte.
    static std::size_t decodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp) noexcept {
        const unsigned char b0 = static_cast<unsigned char>(s[i]);
        std::size_t need;
        std::uint32_t min;
        if (b0 < 0x80) {
            cp = b0;
            return 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            // `min` is the smallest codepoint that needs this length. C3 A9 starts as 3 and
            // becomes (3 << 6) | 0x29 = 0xE9, while C0 80 gives 0, which is below 0x80 and turns
            // into U+FFFD.
            need = 1, cp = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            need = 2, cp = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            need = 3, cp = b0 & 0x07, min = 0x10000;
        } else {
            cp = 0xFFFD;
            return 1;
        }
        // `i + need` is the index of the last byte. A sequence cut off by the end of the text
        // stops here, before the loop would read past it.
        if (i + need >= s.size()) {
            cp = 0xFFFD;
            return 1;
        }
        for (std::size_t k = 1; k <= need; ++k) {
            const unsigned char b = static_cast<unsigned char>(s[i + k]);
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh: C3 41 gives U+FFFD and then `A`.
            if ((b & 0xC0) != 0x80) {
                cp = 0xFFFD;
                return 1;
            }
            cp = (cp << 6) | (b & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        return need + 1;
    }

    // Held-back blanks go first, to keep their place before this cell; the character comes last,
    // inside its style and link.
    Result writeCell(const Cell& cell, std::uint16_t x, std::uint16_t y) noexcept {
        const PinMapCoordinate c{x, y};
        if (auto r = writeBlanks(x, y); !r) return r;
        if (kind_ != FormatEmit::plain)
            if (auto r = changeStyle(cell, c); !r) return r;
        if (kind_ == FormatEmit::html)
            if (auto r = changeLink(cell, c); !r) return r;
        // The character and its grapheme codepoints are written in one call, so all their bytes
        // share the coordinate of the cell.
        return at(c, [&]() -> Result {
            // A cell without a character still gets a space, which gives its style something to
            // show on.
            if (isBgCell(cell) || cell.codepoint() == 0) return out_.writeByte(' ');
            if (auto r = writeMapped(cell.codepoint()); !r) return r;
            if (cell.hasGrapheme())
                if (auto g = page_.lookupGrapheme(&cell))
                    for (std::uint32_t cp : *g)
                        if (auto r = writeMapped(cp); !r) return r;
            return {};
        });
    }

    Result writePreamble() noexcept {
        if (f_.framing_open) {
            if (*f_.framing_open) return {};
            *f_.framing_open = true;
        }
        const FormatterOptions& o = f_.options;
        // The two calls below take the colours in opposite order. Both are `std::optional<RGB>`,
        // so a swap would still compile.
        if (kind_ == FormatEmit::vt && (o.foreground || o.background))
            return at({}, [&] { return PageFormatter::writeColorPreamble(o.foreground, o.background, out_); });
        if (kind_ == FormatEmit::html)
            return at({}, [&] { return PageFormatter::openWrapper(o.background, o.foreground, out_); });
        return {};
    }

    // Rows and blanks still owed are not written here, since only later text would make them
    // visible.
    Result writeEnd() noexcept {
        if (kind_ == FormatEmit::plain) return {};
        if (auto r = closeOpenStyle(); !r) return r;
        if (kind_ != FormatEmit::html) return {};
        if (link_)
            if (auto r = closing([&] { return out_.write(PageFormatter::linkClosing); }); !r) return r;
        link_.reset();
        if (f_.framing_open) return {};
        return closing([&] { return out_.write(PageFormatter::wrapperClosing); });
    }
};

std::expected<TrailingState, WriteError> Job::run() noexcept {
    const std::uint32_t C = page_.size.cols, R = page_.size.rows;
    TrailingState start{};
    // Debt from earlier pages applies only if the range begins at the top row.
    if (f_.continuation && f_.start_y == 0) start = *f_.continuation;

    const std::uint32_t endY0 = f_.end_y ? *f_.end_y : (R ? R - 1 : 0);
    // An empty range returns `start` as it came, so the debt passes through to the next page.
    if (C == 0 || R == 0 || f_.start_x >= C || f_.start_y >= R || f_.start_y > endY0) return start;
    std::uint32_t endX = std::min<std::uint32_t>(f_.end_x ? *f_.end_x : C - 1, C - 1);
    std::uint32_t endY = std::min<std::uint32_t>(endY0, R - 1);
    // A spacer head fills the last column when a wide character had to move to the next row. With
    // `unwrap` that character belongs to the range, so the end moves to its cell in column 0
    // below.
    if (f_.options.unwrap && !f_.rectangle && endY < R - 1 && page_.getCell(endX, endY)->wide() == Wide::spacer_head) {
        endX = 0;
        endY += 1;
    }
    // Tested before the preamble, so that an empty range writes no framing.
    if (f_.start_y == endY && f_.start_x > endX) return start;

    pendingRows_ = start.rows;
    pendingCells_ = start.cells;
    if (auto r = writePreamble(); !r) return std::unexpected(r.error());

    for (std::uint32_t y = f_.start_y; y <= endY; ++y) {
        const bool firstRow = y == f_.start_y, lastRow = y == endY;
        // Only a rectangle applies both columns to each row. From (5, 1) to (3, 3) with 80
        // columns, the rows cover 5 to 79, 0 to 79 and 0 to 3.
        const std::uint32_t end = (lastRow || f_.rectangle) ? endX + 1 : C;
        std::uint32_t x0 = (firstRow || f_.rectangle) ? f_.start_x : 0;
        const Row* row = page_.getRow(y);
        const Cell* cells = page_.getCells(row);
        if (x0 != 0 && x0 < C) {
            // The range starts on the second half of a wide character; one step back takes in the
            // whole of it.
            if (cells[x0].wide() == Wide::spacer_tail) x0 -= 1;
            else if (cells[x0].wide() == Wide::spacer_head) continue;
        }
        bool text = false;
        for (std::uint32_t x = x0; x < end && !text; ++x) text = cells[x].hasText();
        if (x0 >= end || !text) {
            pendingRows_ += 1;
            if (!(f_.options.unwrap && row->wrap_continuation())) pendingCells_ = 0;
            continue;
        }
        if (auto r = writeRowBreaks(); !r) return std::unexpected(r.error());
        // The break after this row is owed now but written only if text follows. Rows `a`, empty
        // and `b` owe one, then two breaks, and end with one left to return.
        pendingRows_ = (f_.options.unwrap && row->wrap()) ? 0 : 1;
        // Blanks at the end of a row are dropped unless the line goes on: with `unwrap`, `ab`,
        // three blanks and a wrapped `c` give `ab   c`.
        if (!(f_.options.unwrap && row->wrap_continuation())) pendingCells_ = 0;
        for (std::uint32_t x = x0; x < end; ++x) {
            const Cell& cell = cells[x];
            // Spacers belong to a wide character and are not counted as blanks either.
            if (cell.wide() == Wide::spacer_tail || cell.wide() == Wide::spacer_head) continue;
            if (isBlank(cell)) {
                pendingCells_ += 1;
                continue;
            }
            if (auto r = writeCell(cell, std::uint16_t(x), std::uint16_t(y)); !r) return std::unexpected(r.error());
        }
    }
    if (auto r = writeEnd(); !r) return std::unexpected(r.error());
    return TrailingState{pendingRows_, pendingCells_};
}

}  // namespace

std::expected<TrailingState, WriteError> PageFormatter::format(ByteWriter& writer) const noexcept {
    if (!page) return continuation && start_y == 0 ? *continuation : TrailingState{};
    Job job(*this, writer);
    return job.run();
}

}  // namespace quorrel
