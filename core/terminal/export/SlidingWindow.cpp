/*
 * Searches terminal text that is held in a ring of bytes, with a queue of per-page cell maps
 * beside it. The caller appends pages and calls next() until it returns nothing; a search that
 * runs out of hits drops the pages that can no longer take part in one. The bytes in the ring
 * equal the sum of the cell map sizes, and appending, dropping and highlighting all rely on that.
 * data_offset_ is the first logical byte not yet ruled out as the start of a match, so it must
 * move with every removal from the front.
 */
#include "terminal/export/SlidingWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace quorrel {

namespace {

constexpr unsigned char fold(unsigned char c) noexcept { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// The skip table search pays off only for longer texts and needles.
constexpr std::size_t bmhMinHaystack = 52;
constexpr std::size_t bmhMinNeedle = 5;

// Reads needle.size() bytes from hay with no bound check, so callers first make sure that many are
// left.
bool matchesAt(const char* hay, std::string_view needle) noexcept {
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (fold(static_cast<unsigned char>(hay[k])) != fold(static_cast<unsigned char>(needle[k]))) return false;
    return true;
}

// Runs `format` and turns a refused allocation into OutOfMemory.
}  // namespace

bool equalFolded(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && matchesAt(a.data(), b);
}

std::optional<std::size_t> findFolded(std::string_view hay, std::string_view needle) noexcept {
    const std::size_t n = needle.size();
    if (n == 0 || hay.size() < n) return std::nullopt;
    if (hay.size() >= bmhMinHaystack && n >= bmhMinNeedle) {
        std::array<std::size_t, 256> skip;
        skip.fill(n);
        // The last needle byte is left out, so every skip is at least 1 and the loop advances. For
        // repeated bytes the later, smaller skip wins: "hello" gives h 4, e 3, l 1, and 5 for any
        // other byte, o included.
        for (std::size_t i = 0; i + 1 < n; ++i) skip[fold(static_cast<unsigned char>(needle[i]))] = n - 1 - i;
        for (std::size_t pos = 0; pos + n <= hay.size();) {
            if (matchesAt(hay.data() + pos, needle)) return pos;
            pos += skip[fold(static_cast<unsigned char>(hay[pos + n - 1]))];
        }
        return std::nullopt;
    }
    for (std::size_t pos = 0; pos + n <= hay.size(); ++pos)
        if (matchesAt(hay.data() + pos, needle)) return pos;
    return std::nullopt;
}

std::expected<FlattenedHighlight, Error> HighlightView::copy() const noexcept {
    FlattenedHighlight h;
    h.top_x = top_x;
    h.bottom_x = bottom_x;
    if (auto r = catchOutOfMemory([&] {
            h.chunks.reserve(chunks.size() + chunks.size() / 2 + 16);
            h.chunks.assign(chunks.begin(), chunks.end());
        });
        !r)
        return std::unexpected(r.error());
    return h;
}

std::expected<SlidingWindow, Error> SlidingWindow::init(std::pmr::memory_resource* alloc, std::string_view needle,
                                                        Direction direction) noexcept {
    SlidingWindow w(alloc);
    w.direction_ = direction;
    if (auto r = catchOutOfMemory([&] {
            w.needle_.assign(needle.begin(), needle.end());
            if (direction == Direction::reverse) std::reverse(w.needle_.begin(), w.needle_.end());
            // next() joins up to n - 1 bytes from each side of the ring's wrap point here, so a
            // search needs no allocation for it.
            w.overlap_.resize(needle.size() * 2);
        });
        !r)
        return std::unexpected(r.error());
    return w;
}

std::uint64_t SlidingWindow::length() const noexcept {
    // When read_ equals write_ the ring is either empty or full, and only full_ tells which. With
    // 10 bytes of storage, read_ 7 and write_ 2, the length is 2 + 10 - 7 = 5.
    if (full_) return data_.size();
    return write_ >= read_ ? write_ - read_ : write_ + data_.size() - read_;
}

void SlidingWindow::dropFront(std::uint64_t n) noexcept {
    // Dropping nothing must leave full_ as it is, and the return also avoids a modulo by zero
    // while the ring has no storage.
    if (n == 0) return;
    for (std::uint64_t i = 0; i < n; ++i) at(i) = 0;
    read_ = std::size_t((read_ + n) % data_.size());
    full_ = false;
}

// count may be at most meta_.size(). Pages leave together with exactly the bytes their cell maps
// describe.
void SlidingWindow::removeOldest(std::size_t count) noexcept {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += meta_.front().cell_map.size();
        meta_.pop_front();
    }
    dropFront(bytes);
    // The offset counts from the oldest byte, so it shrinks by what was removed, stopping at 0.
    data_offset_ = data_offset_ > bytes ? data_offset_ - bytes : 0;
}

void SlidingWindow::clear() noexcept {
    meta_.clear();
    std::fill(data_.begin(), data_.end(), 0);
    read_ = write_ = 0;
    // The storage stays allocated for reuse. A ring without storage counts as full, as in a new
    // window.
    full_ = data_.empty();
    data_offset_ = 0;
}

// Formats the page, adds its text to the ring and its cell map to meta_. Everything that can fail
// comes before the bytes are copied, so an error leaves the earlier content searchable.
// lastRowWrapped is only handed back in the result; the newline below depends on the page itself.
std::expected<SlidingWindow::Appended, Error> SlidingWindow::appendPage(PageNode* node, const Page& page,
                                                                        bool lastRowWrapped) noexcept {
    static const CodepointReplacementMap emptyMap;
    std::pmr::string text(alloc_);
    CoordinateList coords(alloc_);
    {
        PageFormatter pf;
        pf.page = &page;
        pf.options.emit = FormatEmit::plain;
        pf.options.unwrap = true;
        pf.options.trim = true;
        pf.options.codepoint_map = &emptyMap;
        pf.pin_map = PageFormatter::PinMapTarget{&coords, 0};
        std::string out;
        StringWriter w(out);
        auto r = pf.format(w);
        if (r) {
            auto f = w.flush();
            if (!f) r = std::unexpected(f.error());
        }
        if (!r) return std::unexpected(Error::OutOfMemory);
        if (auto g = catchOutOfMemory([&] { text.assign(out); }); !g) return std::unexpected(g.error());
    }
    const bool pageWraps = page.size.rows > 0 && page.getRow(page.size.rows - 1)->wrap();
    // The newline separates this page from the next one, unless the last row continues there. It
    // needs a coordinate of its own to keep one per byte, and borrows that of the last byte, or
    // cell 0,0 for an empty page.
    if (!pageWraps)
        if (auto g = catchOutOfMemory([&] {
                text.push_back('\n');
                coords.push_back(coords.empty() ? PinMapCoordinate{} : coords.back());
            });
            !g)
            return std::unexpected(g.error());
    // Text and map are reversed together, so index i still names the same byte and cell. The
    // newline now comes first, between this page and the lower one appended before it.
    if (direction_ == Direction::reverse) {
        std::reverse(text.begin(), text.end());
        std::reverse(coords.begin(), coords.end());
    }

    const std::uint64_t n = text.size();
    const std::uint64_t len = length();
    if (len + n > data_.size()) {
        // Make the oldest byte position 0, then grow to exactly what is needed.
        std::rotate(data_.begin(), data_.begin() + std::ptrdiff_t(read_), data_.end());
        read_ = 0;
        write_ = std::size_t(len);
        full_ = false;
        if (auto g = catchOutOfMemory([&] { data_.resize(std::size_t(len + n), 0); }); !g) {
            // After the rotation a ring that was full has write_ one past the end, so the full
            // state is put back with write_ at 0.
            full_ = len == data_.size();
            if (full_) write_ = 0;
            return std::unexpected(g.error());
        }
    }
    if (auto g = catchOutOfMemory([&] {
            // A match yields at most one chunk per page, so reserving here lets highlight(), which
            // is noexcept and has no error result, push chunks without allocating.
            if (chunks_.capacity() < meta_.size() + 1) {
                const std::size_t want = meta_.size() + 1;
                chunks_.reserve(std::max(want, want + want / 2 + 16));
            }
            meta_.push_back(Meta{node, node ? node->serial : 0, std::move(coords), page.size.rows});
        });
        !g)
        return std::unexpected(g.error());

    const std::size_t cap = data_.size();
    if (n) {
        // The text may wrap past the end of the storage: with 10 bytes, write_ at 8 and 5 to add,
        // 2 go to the end and 3 to the front.
        const std::size_t firstPart = std::min<std::size_t>(std::size_t(n), cap - write_);
        std::memcpy(data_.data() + write_, text.data(), firstPart);
        std::memcpy(data_.data(), text.data() + firstPart, std::size_t(n) - firstPart);
        write_ = std::size_t((write_ + n) % cap);
        full_ = write_ == read_;
    }
    return Appended{n, lastRowWrapped};
}

std::expected<std::optional<SlidingWindow::Appended>, Error> SlidingWindow::appendContinued(const PageList& list,
                                                                                            PageNode* node) noexcept {
    auto copy = list.readableCopy(node, alloc_);
    if (!copy) return std::unexpected(copy.error());
    // The outcome is kept in a variable so that the readable copy is freed on success, on failure
    // and when the page is skipped. An empty optional means the last row does not wrap.
    std::expected<std::optional<Appended>, Error> result = std::optional<Appended>{};
    const Page& page = copy->page;
    if (page.size.rows > 0 && page.getRow(page.size.rows - 1)->wrap()) {
        auto r = appendPage(node, page, true);
        if (r) result = std::optional<Appended>(*r);
        else result = std::unexpected(r.error());
    }
    PageList::freeReadableCopy(*copy);
    return result;
}

std::optional<HighlightView> SlidingWindow::next() noexcept {
    const std::size_t n = needle_.size();
    const std::uint64_t len = length();
    if (n == 0 || len < n) return std::nullopt;
    const std::string_view needle(needle_.data(), n);
    const std::size_t cap = data_.size();

    // The unsearched bytes form one or two contiguous pieces, the second starting at storage index
    // 0.
    const std::uint64_t region = len - data_offset_;
    const std::size_t p0 = std::size_t((read_ + data_offset_) % cap);
    const std::size_t firstLen = std::size_t(std::min<std::uint64_t>(region, cap - p0));
    const std::size_t secondLen = std::size_t(region - firstLen);
    const std::string_view first(data_.data() + p0, firstLen), second(data_.data(), secondLen);

    std::optional<std::uint64_t> hit;
    if (auto p = findFolded(first, needle)) {
        hit = *p;
    } else if (firstLen && secondLen) {
        // Neither side is as long as the needle, so a hit in the joined bytes must cross the wrap
        // point. For n = 3 and pieces of 10 and 4 bytes, 2 + 2 bytes are joined and a hit at 1
        // means offset 1 + 8 = 9. Searching first piece, joint, second piece keeps hits in
        // ascending order.
        const std::size_t a = std::min(firstLen, n - 1), b = std::min(secondLen, n - 1);
        std::memcpy(overlap_.data(), first.data() + firstLen - a, a);
        std::memcpy(overlap_.data() + a, second.data(), b);
        if (auto q = findFolded(std::string_view(overlap_.data(), a + b), needle)) hit = *q + (firstLen - a);
    }
    if (!hit && secondLen)
        if (auto r = findFolded(second, needle)) hit = *r + firstLen;
    if (hit) return highlight(data_offset_ + *hit);

    // A one-byte needle cannot span two appends, so nothing has to be kept.
    if (n == 1) {
        clear();
        return std::nullopt;
    }
    // Keep only the newest pages that hold the last needle length - 1 bytes.
    std::uint64_t kept = 0;
    std::size_t keep = 0;
    for (auto it = meta_.rbegin(); it != meta_.rend(); ++it) {
        kept += it->cell_map.size();
        ++keep;
        if (kept >= n - 1) break;
    }
    if (kept >= n - 1) removeOldest(meta_.size() - keep);
    // The next search resumes where a match could still be completed by new text. For n = 5 and
    // pages of 100, 2 and 3 bytes, the last two stay, and the offset becomes 5 - 4 = 1.
    data_offset_ = length() - (n - 1);
    return std::nullopt;
}

HighlightView SlidingWindow::highlight(std::uint64_t start) noexcept {
    // Inclusive end. With pages of 10 and 8 bytes, a 4-byte match at 8 ends at 11, which is entry
    // 1 of the second page's map.
    const std::uint64_t end = start + needle_.size() - 1;
    std::size_t si = 0, ei = 0;
    std::uint64_t beforeStart = 0, beforeEnd = 0, acc = 0;
    for (std::size_t i = 0; i < meta_.size(); ++i) {
        const std::uint64_t sz = meta_[i].cell_map.size();
        if (start >= acc && start < acc + sz) si = i, beforeStart = acc;
        if (end >= acc && end < acc + sz) {
            ei = i, beforeEnd = acc;
            break;
        }
        acc += sz;
    }
    const PinMapCoordinate sc = meta_[si].cell_map[std::size_t(start - beforeStart)];
    const PinMapCoordinate ec = meta_[ei].cell_map[std::size_t(end - beforeEnd)];

    chunks_.clear();
    if (si == ei) {
        chunks_.push_back({meta_[si].node, meta_[si].serial, std::uint16_t(sc.y), std::uint16_t(ec.y + 1)});
    } else {
        chunks_.push_back({meta_[si].node, meta_[si].serial, std::uint16_t(sc.y), meta_[si].rows});
        for (std::size_t i = si + 1; i < ei; ++i) chunks_.push_back({meta_[i].node, meta_[i].serial, 0, meta_[i].rows});
        chunks_.push_back({meta_[ei].node, meta_[ei].serial, 0, std::uint16_t(ec.y + 1)});
    }
    std::uint16_t top = sc.x, bottom = ec.x;
    // Read before removeOldest(), which shifts the indices of meta_.
    const std::uint16_t lastRows = meta_[ei].rows;

    removeOldest(si);
    // Resuming one byte after the match start lets overlapping matches be found: "aa" occurs twice
    // in "aaa". The match's first page stays for that reason.
    data_offset_ = (start - beforeStart) + 1;

    // In a reverse window the match was met from its last cell to its first, so chunks, rows and
    // columns are turned back into reading order. Middle chunks already cover whole pages.
    if (direction_ == Direction::reverse) {
        std::reverse(chunks_.begin(), chunks_.end());
        if (chunks_.size() == 1) {
            const std::uint16_t s = chunks_[0].start, e = chunks_[0].end;
            // For a match on rows 4 to 5 the chunk arrives as start 5, end 5 and becomes start 4,
            // end 6.
            chunks_[0].start = std::uint16_t(e - 1);
            chunks_[0].end = std::uint16_t(s + 1);
        } else {
            HighlightChunk& f = chunks_.front();
            const std::uint16_t fEnd = f.end;
            // The upper page is covered from the match's first row to its bottom, and the lower
            // page from row 0 through the match's last row.
            f.start = std::uint16_t(fEnd - 1);
            f.end = lastRows;
            HighlightChunk& l = chunks_.back();
            l.end = std::uint16_t(l.start + 1);
            l.start = 0;
        }
        std::swap(top, bottom);
    }
    return HighlightView{std::span<const HighlightChunk>(chunks_.data(), chunks_.size()), top, bottom};
}

}  // namespace quorrel
