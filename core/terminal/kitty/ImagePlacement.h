#pragma once
// Where a kitty image is shown: the placement record and its key, the view of
// the terminal that placing needs, and the geometry that turns a placement
// into a pixel size, a cell size and a cell rectangle.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "terminal/page/PageList.h"

namespace quorrel::kitty {

enum class PlacementIdKind : std::uint8_t { external, internal };

// External ids come from the program (key p), internal ones from the store;
// an external 5 and an internal 5 are different keys. External ids rank first.
struct ImagePlacementKey {
    std::uint32_t image_id = 0;
    PlacementIdKind kind = PlacementIdKind::external;
    std::uint32_t placement_id = 0;
    friend auto operator<=>(const ImagePlacementKey&, const ImagePlacementKey&) = default;

    // The image id (little-endian), the external-id flag byte and the
    // placement id: nine bytes hashed as one.
    std::uint64_t hash() const noexcept;
    struct Hash {
        std::size_t operator()(const ImagePlacementKey& k) const noexcept { return std::size_t(k.hash()); }
    };
};

struct ImagePlacement {
    enum class Kind : std::uint8_t { pin, virtual_, parent };
    Kind kind = Kind::pin;
    Pin* pin = nullptr;         // tracked in the screen's page list (kind pin)
    ImagePlacementKey parent;   // kind parent
    std::int32_t parent_x = 0;  // cells from the parent (keys H, V)
    std::int32_t parent_y = 0;
    std::uint32_t x_offset = 0, y_offset = 0;  // pixels inside the first cell (X, Y)
    std::uint32_t source_x = 0, source_y = 0, source_width = 0, source_height = 0;
    std::uint32_t columns = 0, rows = 0;
    std::int32_t z = 0;
    // When it was placed, in the store's count: the oldest go first once the store holds as
    // many as its limit lets it.
    std::uint64_t placed = 0;
};

struct CellSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What placing, deleting and scrolling need of the terminal and its active
// screen; positions are in the active area.
struct ImageScreen {
    PageList* pages = nullptr;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t cursor_x = 0;
    std::uint32_t cursor_y = 0;
    std::uint32_t top = 0, bottom = 0, left = 0, right = 0;  // scrolling region

    CellSize cell() const noexcept {
        return {cols == 0 || width_px < cols ? 0 : width_px / cols,
                rows == 0 || height_px < rows ? 0 : height_px / rows};
    }
};

struct CellRect {
    Pin top_left;
    Pin bottom_right;
};

// The shown part of the image after clamping the source rectangle to it.
struct ShownRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
ShownRect shownRect(const ImagePlacement& p, std::uint32_t imageWidth, std::uint32_t imageHeight) noexcept;

// The size in pixels at which a placement is drawn.
std::pair<std::uint32_t, std::uint32_t> pixelSize(const ImagePlacement& p, std::uint32_t imageWidth,
                                                  std::uint32_t imageHeight, CellSize cell) noexcept;
// Columns and rows covered.
std::pair<std::uint32_t, std::uint32_t> gridSize(const ImagePlacement& p, std::uint32_t imageWidth,
                                                 std::uint32_t imageHeight, CellSize cell) noexcept;
// The cells covered by a pin placement with a live pin and a non-zero size.
std::optional<CellRect> gridRect(const ImagePlacement& p, std::uint32_t imageWidth, std::uint32_t imageHeight,
                                 const ImageScreen& screen) noexcept;

// Whether `p` lies between `tl` and `br` in page-list order.
bool pinIsBetween(const Pin& p, const Pin& tl, const Pin& br) noexcept;
// Whether the row of `p` lies within the rows of `tl` and `br`.
bool rowIsBetween(const Pin& p, const Pin& tl, const Pin& br) noexcept;

}  // namespace quorrel::kitty
