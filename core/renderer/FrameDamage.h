#pragma once
// The part of a frame that changed: a pixel rectangle (top-left origin) that
// grows to cover every change, or the whole frame.

#include <algorithm>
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
    friend bool operator==(const FrameRect&, const FrameRect&) = default;
};

// What the next frame has to draw again.
struct FrameDamage {
    bool full = false;
    FrameRect rect;

    void addFull() noexcept { full = true; }
    void add(const FrameRect& r) noexcept { rect.unite(r); }
    bool any() const noexcept { return full || !rect.empty(); }
    void clear() noexcept { *this = FrameDamage{}; }
};

}  // namespace quorrel
