/*
 * Paints terminal frames on the CPU: a clear colour, runs of cell backgrounds, then glyphs blended
 * from atlas copies, into premultiplied B, G, R, A pixels. `paint` first has `place` turn the text
 * into clipped rectangles and index them by horizontal strip, and the background runs by grid row.
 * The caller's thread and some helpers then take strips from a shared counter; the index is only
 * read by then and a strip's pixels belong to one thread, so no lock is needed. `copyAtlas` brings
 * the atlas copies up to date, and `takes` tells whether a frame's geometry suits this integer
 * painting.
 */
#include "renderer/PlainFramePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace quorrel {

// Brings `to` up to the atlas's modification count. Only changed rectangles are copied when the
// atlas can list them and the copy already has its size; otherwise the whole atlas is.
void copyAtlas(const AtlasView& atlas, AtlasPixels& to, std::size_t bytesPerTexel) {
    if (atlas.pixels == nullptr || atlas.size == 0 || atlas.modified <= to.modified) return;
    const auto* from = static_cast<const std::uint8_t*>(atlas.pixels);
    const std::size_t rowBytes = std::size_t(atlas.size) * bytesPerTexel;
    const auto changes = atlas.atlas && to.size == atlas.size && to.pixels.size() == rowBytes * atlas.size
                             ? atlas.atlas->changesSince(to.modified)
                             : std::nullopt;
    if (changes) {
        for (const font::AtlasChange& c : *changes) {
            const font::AtlasRegion& r = c.region;
            // Added in 64 bits, so a huge x cannot wrap round and pass; a rectangle reaching
            // outside the atlas is left out.
            if (std::uint64_t(r.x) + r.width > atlas.size || std::uint64_t(r.y) + r.height > atlas.size) continue;
            for (std::uint32_t row = r.y; row < r.y + r.height; ++row) {
                // In a 512-texel atlas of 4 bytes each, row 3 at x 10 starts at byte 3 * 2048 + 40
                // = 6184.
                const std::size_t at = std::size_t(row) * rowBytes + std::size_t(r.x) * bytesPerTexel;
                std::memcpy(to.pixels.data() + at, from + at, std::size_t(r.width) * bytesPerTexel);
            }
        }
    } else {
        to.pixels.assign(from, from + rowBytes * atlas.size);
        to.size = atlas.size;
    }
    to.modified = atlas.modified;
}

namespace {

// Pixel rows a strip holds: a strip of a 4000-pixel-wide frame fits a core's cache, so its
// backgrounds and the glyphs blended over them are one trip to memory.
constexpr std::int32_t stripRows = 16;
// Below this many pixels a frame is painted on the caller's thread alone.
constexpr std::uint64_t pixelsPerHelper = 256 * 1024;

// Each byte of `v` times a/255, rounded as a GPU blends 8-bit values.
inline std::uint32_t scaled(std::uint32_t v, std::uint32_t a) noexcept {
    // Two channels share a word with 16 bits each; 255 * 255 + 128 still fits, so nothing carries
    // into the neighbour. For 200 times 128: 25600 + 128 = 25728, plus its own high byte 100 is
    // 25828, and the high byte of that is 100, as 25600 / 255 rounds to.
    std::uint32_t rb = (v & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    std::uint32_t ag = ((v >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    // These two channels belong in the high bytes, so the result is masked where it stands instead
    // of shifted down.
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

// Premultiplied source over the destination.
inline std::uint32_t over(std::uint32_t src, std::uint32_t dst) noexcept {
    // Needs each source channel to be no larger than its alpha: then the sum stays within 255 and
    // the plain addition does not carry between channels.
    return src + scaled(dst, 255 - (src >> 24));
}

// Four pixels at a time, in 16-bit lanes (two channels of a pixel each), as the compiler's
// vectors on any x86-64: the same rounding as `scaled`.
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

// Each pixel's bytes times its own weight (0-255, one per 32-bit lane) / 255.
inline U32x4 scaled4(U32x4 v, U32x4 weight) noexcept {
    // Copies the weight into both halves of the lane, 128 becoming 0x00800080, so both channels of
    // a pixel are multiplied by it.
    const auto w = U16x8(weight | (weight << 16));
    U16x8 rb = U16x8(v & 0x00FF00FFu) * w + 0x80;
    rb = (rb + (rb >> 8)) >> 8;
    U16x8 ag = U16x8((v >> 8) & 0x00FF00FFu) * w + 0x80;
    ag = (ag + (ag >> 8)) & 0xFF00;
    return U32x4(rb) | U32x4(ag);
}

inline U32x4 over4(U32x4 src, U32x4 dst) noexcept { return src + scaled4(dst, 255 - (src >> 24)); }

inline U32x4 load4(const void* at) noexcept {
    U32x4 v;
    // Copied rather than dereferenced, since a glyph or band may start at an address not aligned
    // to 16 bytes.
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A straight R, G, B, A colour as a frame's premultiplied B, G, R, A pixel.
std::uint32_t framePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) noexcept {
    // Red 255, green 128, blue 0 at alpha 128 gives 0x80804000: alpha 128, red 128, green 64, blue
    // 0.
    return scaled(std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16, a) | std::uint32_t(a) << 24;
}
std::uint32_t framePixel(const std::array<std::uint8_t, 4>& rgba) noexcept {
    return framePixel(rgba[0], rgba[1], rgba[2], rgba[3]);
}

// Right and bottom are exclusive. `meet` may return crossed edges when nothing overlaps, which
// `empty` reports, so callers ask it before painting.
struct Band {
    std::int32_t left, top, right, bottom;
    bool empty() const noexcept { return left >= right || top >= bottom; }
    Band meet(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) const noexcept {
        return {std::max(left, l), std::max(top, t), std::min(right, r), std::min(bottom, b)};
    }
};

// Replaces pixels without blending; the band has to lie inside the frame.
void fill(Frame& frame, const Band& b, std::uint32_t pixel) noexcept {
    auto* pixels = reinterpret_cast<std::uint32_t*>(frame.pixels.data());
    for (std::int32_t y = b.top; y < b.bottom; ++y)
        std::fill(pixels + std::size_t(y) * frame.width + b.left, pixels + std::size_t(y) * frame.width + b.right,
                  pixel);
}

void blendGlyph(Frame& frame, const Band& b, const PlainFramePainter::Placed& g, const AtlasPixels& atlas) noexcept {
    auto* pixels = reinterpret_cast<std::uint32_t*>(frame.pixels.data());
    const std::int32_t width = b.right - b.left;
    for (std::int32_t y = b.top; y < b.bottom; ++y) {
        std::uint32_t* to = pixels + std::size_t(y) * frame.width + b.left;
        // The band may begin inside the glyph, so the texel moves by the same distance from the
        // glyph's corner. `b` has to lie within the glyph's clipped rectangle.
        const std::size_t texel =
            std::size_t(g.texY + (y - g.top)) * atlas.size + std::size_t(g.texX + (b.left - g.left));
        if (g.colorAtlas) {
            // Colour texels are blended as they are, so they have to be premultiplied and in the
            // frame's byte order.
            const std::uint8_t* from = atlas.pixels.data() + texel * 4;
            std::int32_t x = 0;
            // Groups of four, then the rest one by one: a width of 10 is two groups and two single
            // pixels, with the same rounding in both.
            for (; x + 4 <= width; x += 4) {
                const U32x4 out = over4(load4(from + std::size_t(x) * 4), load4(to + x));
                std::memcpy(to + x, &out, sizeof out);
            }
            for (; x < width; ++x) {
                std::uint32_t src;
                std::memcpy(&src, from + std::size_t(x) * 4, 4);
                to[x] = over(src, to[x]);
            }
        } else if (!g.translucent) {
            const std::uint8_t* from = atlas.pixels.data() + texel;
            const U32x4 color = {g.color, g.color, g.color, g.color};
            std::int32_t x = 0;
            for (; x + 4 <= width; x += 4) {
                const U32x4 coverage = {from[x], from[x + 1], from[x + 2], from[x + 3]};
                const U32x4 out = over4(scaled4(color, coverage), load4(to + x));
                std::memcpy(to + x, &out, sizeof out);
            }
            for (; x < width; ++x) to[x] = over(scaled(g.color, from[x]), to[x]);
        } else {
            // Colour, alpha and coverage taken together and rounded once, as the pipeline does.
            const std::uint8_t* from = atlas.pixels.data() + texel;
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t src = 0;
                // Divides by 255 * 255 to the nearest: channel 200 at alpha 128 has `times` 25600,
                // and coverage 128 makes it (6553600 + 65025) / 130050 = 50. The largest product,
                // 65025 * 255 * 2, fits in 32 bits.
                for (unsigned c = 0; c < 4; ++c) src |= ((g.times[c] * from[x] * 2 + 65025) / 130050) << (8 * c);
                to[x] = over(src, to[x]);
            }
        }
    }
}

}  // namespace

void PlainFramePainter::place(const PlainScene& scene, std::uint32_t width, std::uint32_t height) {
    const Uniforms& u = *scene.uniforms;
    const std::uint16_t cursorX = u.cursor_pos[0], cursorY = u.cursor_pos[1];
    const auto cellW = std::int64_t(u.cell_size[0]), cellH = std::int64_t(u.cell_size[1]);
    const auto padX = std::int64_t(u.grid_padding[3]), padY = std::int64_t(u.grid_padding[0]);
    constexpr std::int64_t bound = 1'000'000'000;
    placed_.clear();
    // Rounded up, so the last strip may be short: 100 rows make 7 strips. The extra entry in
    // `stripStart_` closes the last strip's range.
    const std::int32_t strips = (std::int32_t(height) + stripRows - 1) / stripRows;
    stripStart_.assign(std::size_t(strips) + 1, 0);
    for (const auto& list : scene.text)
        for (const TextCell& t : list) {
            const AtlasPixels* atlas = t.atlas == 0 ? scene.grayscale : scene.color;
            if (atlas == nullptr || atlas->size == 0 || t.atlas > 1) continue;
            // The glyph's corner is a pixel's: its texels start there.
            Placed p{};
            const std::int64_t texX = t.glyph_pos[0], texY = t.glyph_pos[1];
            const std::int64_t x = cellW * t.grid_pos[0] + t.bearings[0] + padX;
            // The vertical bearing counts up from the cell's bottom edge: row 2 with cells 20
            // high, bearing 15 and padding 4 puts the glyph's top at 60 - 15 + 4 = 49.
            const std::int64_t y = cellH * (t.grid_pos[1] + 1) - t.bearings[1] + padY;
            p.left = std::int32_t(std::clamp<std::int64_t>(x, -bound, bound));
            p.top = std::int32_t(std::clamp<std::int64_t>(y, -bound, bound));
            p.right = std::int32_t(std::clamp<std::int64_t>(x + t.glyph_size[0], -bound, bound));
            p.bottom = std::int32_t(std::clamp<std::int64_t>(y + t.glyph_size[1], -bound, bound));
            // Only the pixels on the screen whose texels lie in the atlas are painted (in 64
            // bits: a corrupt record may point anywhere).
            const std::int64_t size = atlas->size, left = p.left, top = p.top;
            const std::int64_t l = std::max({left, std::int64_t(0), left - texX});
            const std::int64_t tp = std::max({top, std::int64_t(0), top - texY});
            const std::int64_t r = std::min({std::int64_t(p.right), std::int64_t(width), left - texX + size});
            const std::int64_t b = std::min({std::int64_t(p.bottom), std::int64_t(height), top - texY + size});
            // Dropping empty rectangles here also keeps `bottom` above `top` for the strip
            // arithmetic below.
            if (l >= r || tp >= b) continue;
            p.left = std::int32_t(l);
            p.top = std::int32_t(tp);
            p.right = std::int32_t(r);
            p.bottom = std::int32_t(b);
            // What was cut off at the left or top is skipped in the atlas too: a glyph at x -3
            // with texX 40 starts at pixel 0 and texel 43.
            p.texX = std::int32_t(texX + (l - left));
            p.texY = std::int32_t(texY + (tp - top));
            p.colorAtlas = t.atlas == 1;
            std::array<std::uint8_t, 4> c = t.color;
            const bool underCursor = t.grid_pos[1] == cursorY &&
                                     (t.grid_pos[0] == cursorX || (u.cursor_wide && t.grid_pos[0] == cursorX + 1));
            // Text under the cursor takes the cursor's text colour but keeps its own alpha; a
            // glyph marked as the cursor itself keeps its colour.
            if ((t.bools & textIsCursor) == 0 && underCursor)
                c = {u.cursor_color[0], u.cursor_color[1], u.cursor_color[2], c[3]};
            p.color = framePixel(c);
            p.translucent = c[3] != 255;
            // In the frame's channel order, each already times alpha. The alpha entry takes 255
            // instead, so one division by 255 * 255 serves all four.
            p.times = {std::uint32_t(c[2]) * c[3], std::uint32_t(c[1]) * c[3], std::uint32_t(c[0]) * c[3],
                       std::uint32_t(c[3]) * 255};
            // Counts the glyph in each strip it touches, one entry further on for the running sum
            // below. Rows 10 to 33, the last exclusive, touch strips 0, 1 and 2.
            for (std::int32_t s = p.top / stripRows; s <= (p.bottom - 1) / stripRows; ++s)
                ++stripStart_[std::size_t(s) + 1];
            placed_.push_back(p);
        }
    // Turns counts into start positions: counts of 2, 1 and 3 become 0, 2, 3, 6.
    for (std::size_t s = 1; s < stripStart_.size(); ++s) stripStart_[s] += stripStart_[s - 1];
    stripGlyphs_.resize(stripStart_.back());
    std::vector<std::uint32_t> next(stripStart_.begin(), stripStart_.end() - 1);
    // Filling in order of `placed_` keeps the scene's order within a strip, which decides how
    // overlapping glyphs blend.
    for (std::uint32_t i = 0; i < placed_.size(); ++i)
        for (std::int32_t s = placed_[i].top / stripRows; s <= (placed_[i].bottom - 1) / stripRows; ++s)
            stripGlyphs_[next[std::size_t(s)]++] = i;

    // `rowRuns_[r]` becomes the first run at or after row r, which relies on the runs being sorted
    // by row. Runs in rows 0, 0 and 2 of a four-row grid give 0, 2, 2, 3, 3, so row 1 has the
    // empty range 2 to 2.
    rowRuns_.assign(std::size_t(u.grid_size[1]) + 1, std::uint32_t(scene.runs.size()));
    // Backwards, so the first run of a row is written last and stays.
    for (std::size_t i = scene.runs.size(); i-- > 0;) {
        const std::uint16_t row = scene.runs[i].first[1];
        if (row < u.grid_size[1]) rowRuns_[row] = std::uint32_t(i);
    }
    for (std::size_t r = rowRuns_.size() - 1; r-- > 0;) rowRuns_[r] = std::min(rowRuns_[r], rowRuns_[r + 1]);
}

// Reads what `place` stored and writes only this strip's rows, so several threads may run it at
// once on different strips.
void PlainFramePainter::paintStrip(const PlainScene& scene, Frame& frame, const FrameRegion& region,
                                   std::int32_t strip) const {
    const Uniforms& u = *scene.uniforms;
    const auto cellW = std::int32_t(u.cell_size[0]), cellH = std::int32_t(u.cell_size[1]);
    const auto padX = std::int32_t(u.grid_padding[3]), padY = std::int32_t(u.grid_padding[0]);
    const std::uint32_t clear = framePixel(u.bg_color);
    const std::int32_t top = strip * stripRows, bottom = std::min(top + stripRows, std::int32_t(frame.height));
    for (const FrameRect& r : region) {
        const Band band = Band{0, top, std::int32_t(frame.width), bottom}.meet(r.left, r.top, r.right, r.bottom);
        if (band.empty()) continue;
        // Each rectangle is cleared and painted from scratch, so where two of them overlap the
        // glyphs are not blended twice over each other.
        fill(frame, band, clear);
        if (cellH > 0 && rowRuns_.size() >= 2) {
            // The grid row at a pixel row, held to the grid: with padding 4 and cells 20 high, y
            // 50 is row 2. Padding maps to the nearest row, and the clipping below removes what
            // does not reach it.
            const auto rowAt = [&](std::int32_t y) {
                return std::clamp<std::int64_t>((std::int64_t(y) - padY) / cellH - (y < padY ? 1 : 0), 0,
                                                std::int64_t(rowRuns_.size()) - 2);
            };
            const std::uint32_t from = rowRuns_[std::size_t(rowAt(band.top))];
            const std::uint32_t to = rowRuns_[std::size_t(rowAt(band.bottom - 1)) + 1];
            for (std::uint32_t i = from; i < to; ++i) {
                const BgRun& run = scene.runs[i];
                const std::int64_t x = padX + std::int64_t(cellW) * run.first[0];
                const std::int64_t y = padY + std::int64_t(cellH) * run.first[1];
                const std::int64_t right = x + std::int64_t(cellW) * run.cells;
                // Limits values while still 64 bits wide, so the narrowing cannot overflow.
                const auto clip = [](std::int64_t v, std::int32_t most) {
                    return std::int32_t(std::min<std::int64_t>(v, most));
                };
                const Band cells = band.meet(clip(x, band.right), clip(y, band.bottom), clip(right, band.right),
                                             clip(y + cellH, band.bottom));
                if (!cells.empty()) fill(frame, cells, framePixel(run.color));
            }
        }
        // Glyphs come after all backgrounds of the band, because a glyph may reach into
        // neighbouring cells whose background would cover it.
        for (std::uint32_t k = stripStart_[std::size_t(strip)]; k < stripStart_[std::size_t(strip) + 1]; ++k) {
            const Placed& g = placed_[stripGlyphs_[k]];
            const Band covered = band.meet(g.left, g.top, g.right, g.bottom);
            if (!covered.empty()) blendGlyph(frame, covered, g, g.colorAtlas ? *scene.color : *scene.grayscale);
        }
    }
}

bool PlainFramePainter::takes(const Uniforms& u) noexcept {
    // A NaN fails the comparisons and is refused; values below 65536 keep the conversions to
    // integers exact.
    const auto whole = [](float v) { return v >= 0 && v < 65536 && v == std::floor(v); };
    return whole(u.cell_size[0]) && whole(u.cell_size[1]) && whole(u.grid_padding[0]) && whole(u.grid_padding[3]);
}

// False means `stop` was seen and some strips were left unpainted. An empty frame counts as
// painted.
bool PlainFramePainter::paint(const PlainScene& scene, Frame& frame, const FrameRegion& region,
                              const std::atomic<bool>* stop) {
    if (frame.width == 0 || frame.height == 0) return true;
    place(scene, frame.width, frame.height);
    const std::int32_t strips = std::int32_t(stripStart_.size()) - 1;
    std::atomic<std::int32_t> next{0};
    std::atomic<bool> stopped{false};
    const auto work = [&] {
        // The shared counter hands out each strip once, whichever thread is free. `stop` is asked
        // before each strip, so a strip once begun is finished.
        for (std::int32_t s; (s = next.fetch_add(1, std::memory_order_relaxed)) < strips;) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                stopped.store(true, std::memory_order_relaxed);
                return;
            }
            paintStrip(scene, frame, region, s);
        }
    };
    // hardware_concurrency may answer 0; at least 1 keeps `cores - 1` from wrapping round.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The smallest limit wins: 1920 x 1080 changed pixels allow 2073600 / 262144 = 7 helpers,
    // fewer with fewer cores or strips or a lower `helperThreads`.
    const std::size_t helpers =
        std::min<std::uint64_t>({helperThreads, cores - 1, region.area() / pixelsPerHelper, std::uint64_t(strips)});
    {
        // The threads join as this scope ends, before the locals they refer to go away and before
        // `stopped` is read.
        std::vector<std::jthread> threads;
        threads.reserve(helpers);
        try {
            for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads: the caller's takes the strips no helper took.
        }
        work();
    }
    return !stopped.load(std::memory_order_relaxed);
}

}  // namespace quorrel
