#pragma once
// The part of a frame that changed: a few pixel rectangles (top-left origin)
// that grow to cover every change, or the whole frame. Changes far apart (a
// row at the top, the cursor at the bottom) stay apart, so a frame draws and
// copies them and not everything between.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quorrel {

// Right and bottom are exclusive; a rectangle without area is empty.
struct FrameRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool empty() const noexcept { return right <= left || bottom <= top; }
    std::int32_t width() const noexcept { return empty() ? 0 : right - left; }
    std::int32_t height() const noexcept { return empty() ? 0 : bottom - top; }

    void unite(const FrameRect& o) noexcept {
        if (o.empty()) return;
        if (empty()) {
            *this = o;
            return;
        }
        left = std::min(left, o.left);
        top = std::min(top, o.top);
        right = std::max(right, o.right);
        bottom = std::max(bottom, o.bottom);
    }
    FrameRect clipped(std::uint32_t w, std::uint32_t h) const noexcept {
        const auto clamp = [](std::int32_t v, std::uint32_t hi) {
            return std::int32_t(std::clamp<std::int64_t>(v, 0, std::int64_t(hi)));
        };
        FrameRect r{clamp(left, w), clamp(top, h), clamp(right, w), clamp(bottom, h)};
        return r.empty() ? FrameRect{} : r;
    }
    bool covers(std::uint32_t w, std::uint32_t h) const noexcept {
        return left <= 0 && top <= 0 && std::int64_t(right) >= std::int64_t(w) &&
               std::int64_t(bottom) >= std::int64_t(h);
    }
    // Overlapping or sharing an edge.
    bool touches(const FrameRect& o) const noexcept {
        return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
    }
    std::uint64_t area() const noexcept { return std::uint64_t(width()) * std::uint64_t(height()); }
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// Rectangles that never touch one another, at most `most` of them: one more
// is merged into the one it grows least.
struct FrameRegion {
    static constexpr std::size_t most = 4;

    FrameRegion() = default;
    explicit FrameRegion(const FrameRect& r) noexcept { add(r); }

    bool empty() const noexcept { return count == 0; }
    const FrameRect* begin() const noexcept { return rects.data(); }
    const FrameRect* end() const noexcept { return rects.data() + count; }
    std::uint64_t area() const noexcept {
        std::uint64_t a = 0;
        for (const FrameRect& r : *this) a += r.area();
        return a;
    }
    FrameRect bounds() const noexcept {
        FrameRect b;
        for (const FrameRect& r : *this) b.unite(r);
        return b;
    }
    bool covers(std::uint32_t w, std::uint32_t h) const noexcept {
        return std::any_of(begin(), end(), [&](const FrameRect& r) { return r.covers(w, h); });
    }
    FrameRegion clipped(std::uint32_t w, std::uint32_t h) const noexcept {
        FrameRegion out;
        for (const FrameRect& r : *this) out.add(r.clipped(w, h));
        return out;
    }

    void add(FrameRect r) noexcept {
        if (r.empty()) return;
        // Whatever it touches joins it, and what that grew into joins too.
        for (std::size_t i = 0; i < count;) {
            if (!rects[i].touches(r)) {
                ++i;
                continue;
            }
            r.unite(rects[i]);
            rects[i] = rects[--count];
            i = 0;
        }
        if (count < most) {
            rects[count++] = r;
            return;
        }
        std::size_t best = 0;
        std::uint64_t least = UINT64_MAX;
        for (std::size_t i = 0; i < count; ++i) {
            FrameRect u = rects[i];
            u.unite(r);
            if (const std::uint64_t grown = u.area() - rects[i].area(); grown < least) {
                least = grown;
                best = i;
            }
        }
        r.unite(rects[best]);
        rects[best] = rects[--count];
        add(r);
    }
    void add(const FrameRegion& o) noexcept {
        for (const FrameRect& r : o) add(r);
    }

    friend bool operator==(const FrameRegion& a, const FrameRegion& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<FrameRect, most> rects{};
    std::size_t count = 0;
};

// What the next frame has to draw again.
struct FrameDamage {
    bool full = false;
    FrameRegion region;

    void addFull() noexcept { full = true; }
    void add(const FrameRect& r) noexcept { region.add(r); }
    bool any() const noexcept { return full || !region.empty(); }
    void clear() noexcept { *this = FrameDamage{}; }
};

}  // namespace quorrel
