// The background of the grid cell under each pixel; the padding takes the
// nearest edge cell's colour where padding_extend allows it.
layout(std430, binding = 2) readonly buffer BgCells { uint bg_cells[]; };
layout(location = 0) out vec4 out_color;

void main() {
    out_color = vec4(0.0);
    uvec2 size = grid_size();
    if (size.x == 0u || size.y == 0u) return;
    vec2 pixel = vec2(gl_FragCoord.x, screen_size.y - gl_FragCoord.y);
    ivec2 cell = ivec2(floor((pixel - grid_padding.wx) / cell_size));
    uint extend = padding_extend_packed & 0xFFu;
    if (cell.x < 0) {
        if ((extend & 1u) == 0u) return;
        cell.x = 0;
    }
    if (cell.x >= int(size.x)) {
        if ((extend & 2u) == 0u) return;
        cell.x = int(size.x) - 1;
    }
    if (cell.y < 0) {
        if ((extend & 4u) == 0u) return;
        cell.y = 0;
    }
    if (cell.y >= int(size.y)) {
        if ((extend & 8u) == 0u) return;
        cell.y = int(size.y) - 1;
    }
    out_color = output_color(unpack_rgba(bg_cells[uint(cell.y) * size.x + uint(cell.x)]));
}
