#pragma once
// The records the shaders read, byte for byte: the uniform block, the text
// cell and image instances, the background runs and the background image record.

#include <array>
#include <cstddef>
#include <cstdint>

#include "renderer/RendererMessage.h"

namespace quorrel {

// The uniform block (std140 in the shaders, which unpack the small fields
// from the 32-bit words they share).
struct Uniforms {
    std::array<float, 16> projection_matrix{};  // column-major
    std::array<float, 2> screen_size{};
    std::array<float, 2> cell_size{};
    std::array<std::uint16_t, 2> grid_size{};
    std::uint8_t pad0[12]{};
    std::array<float, 4> grid_padding{};  // top, right, bottom, left
    std::uint8_t padding_extend = 0;      // left 1, right 2, up 4, down 8
    std::uint8_t pad1[3]{};
    float min_contrast = 1;
    std::array<std::uint16_t, 2> cursor_pos{0xFFFF, 0xFFFF};
    std::array<std::uint8_t, 4> cursor_color{};
    std::array<std::uint8_t, 4> bg_color{};
    bool cursor_wide = false;
    bool use_display_p3 = false;
    bool use_linear_blending = false;
    bool use_linear_correction = false;
    std::uint8_t pad2[8]{};
};
static_assert(sizeof(Uniforms) == 144);
static_assert(offsetof(Uniforms, screen_size) == 64);
static_assert(offsetof(Uniforms, cell_size) == 72);
static_assert(offsetof(Uniforms, grid_size) == 80);
static_assert(offsetof(Uniforms, grid_padding) == 96);
static_assert(offsetof(Uniforms, padding_extend) == 112);
static_assert(offsetof(Uniforms, min_contrast) == 116);
static_assert(offsetof(Uniforms, cursor_pos) == 120);
static_assert(offsetof(Uniforms, cursor_color) == 124);
static_assert(offsetof(Uniforms, bg_color) == 128);
static_assert(offsetof(Uniforms, cursor_wide) == 132);
static_assert(offsetof(Uniforms, use_linear_correction) == 135);

inline constexpr std::uint8_t padExtendLeft = 1, padExtendRight = 2, padExtendUp = 4, padExtendDown = 8;

// One glyph quad.
struct TextCell {
    std::array<std::uint32_t, 2> glyph_pos{};
    std::array<std::uint32_t, 2> glyph_size{};
    std::array<std::int16_t, 2> bearings{};
    std::array<std::uint16_t, 2> grid_pos{};
    std::array<std::uint8_t, 4> color{};
    std::uint8_t atlas = 0;  // 0 grayscale, 1 colour
    std::uint8_t bools = 0;
    std::uint8_t pad[2]{};
};
static_assert(sizeof(TextCell) == 32);
static_assert(offsetof(TextCell, bearings) == 16 && offsetof(TextCell, grid_pos) == 20);
static_assert(offsetof(TextCell, color) == 24 && offsetof(TextCell, atlas) == 28 && offsetof(TextCell, bools) == 29);

inline constexpr std::uint8_t textNoMinContrast = 1, textIsCursor = 2;

// Cells of one row next to each other with one opaque background colour.
struct BgRun {
    std::array<std::uint16_t, 2> first{};  // column, row
    std::uint32_t cells = 0;
    std::array<std::uint8_t, 4> color{};
};
static_assert(sizeof(BgRun) == 12);

// One image placement draw.
struct ImageVertex {
    std::array<float, 2> grid_pos{};
    std::array<float, 2> cell_offset{};
    std::array<float, 4> source_rect{};
    std::array<float, 2> dest_size{};
};
static_assert(sizeof(ImageVertex) == 40);

// The background image: opacity and packed position (bits 0-3), fit (4-5), repeat (6).
struct BgImageRecord {
    float opacity = 1;
    std::uint8_t info = 0;
    std::uint8_t pad[3]{};
};
static_assert(sizeof(BgImageRecord) == 8);

// The projection and padding for a target of `width` × `height` pixels with
// a grid of `cols` × `rows` cells. Leftover pixels widen the right and
// bottom padding so the grid stays anchored at the top left.
void setGeometry(Uniforms& u, const RendererSize& size, std::uint16_t cols, std::uint16_t rows) noexcept;

}  // namespace quorrel
