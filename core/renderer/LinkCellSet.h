#pragma once
// The grid points drawn as links in the current frame (rows counted from
// the top of the viewport), in the order they were added.

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace quorrel {

struct GridPoint {
    std::uint16_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

class LinkCellSet {
public:
    void add(GridPoint p) {
        if (keys_.insert(key(p)).second) points_.push_back(p);
    }
    bool contains(GridPoint p) const noexcept { return keys_.contains(key(p)); }
    const std::vector<GridPoint>& points() const noexcept { return points_; }
    std::size_t size() const noexcept { return points_.size(); }
    void clear() noexcept {
        keys_.clear();
        points_.clear();
    }

private:
    static std::uint64_t key(GridPoint p) noexcept { return (std::uint64_t(p.y) << 16) | p.x; }
    std::unordered_set<std::uint64_t> keys_;
    std::vector<GridPoint> points_;
};

}  // namespace quorrel
