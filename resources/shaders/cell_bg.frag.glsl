// The background of the grid cell under each pixel; the padding takes the
// nearest edge cell's colour where padding_extend allows it. Built with
// OVER_SCREEN_BACKGROUND it also stands for the screen's background pass under
// it, drawn without blending: a clear cell shows the screen's background. That
// holds only while every cell is clear or opaque (a partly clear one blends).
layout(std430, binding = 2) readonly buffer BgCells { uint bg_cells[]; };
layout(location = 0) out vec4 out_color;

vec4 cell_color() {
    uvec2 size = grid_size();
    if (size.x == 0u || size.y == 0u) return vec4(0.0);
    vec2 pixel = gl_FragCoord.xy;  // the target is drawn top row first
    ivec2 cell = ivec2(floor((pixel - grid_padding.wx) / cell_size));
    uint extend = padding_extend_packed & 0xFFu;
    if (cell.x < 0) {
        if ((extend & 1u) == 0u) return vec4(0.0);
        cell.x = 0;
    }
    if (cell.x >= int(size.x)) {
        if ((extend & 2u) == 0u) return vec4(0.0);
        cell.x = int(size.x) - 1;
    }
    if (cell.y < 0) {
        if ((extend & 4u) == 0u) return vec4(0.0);
        cell.y = 0;
    }
    if (cell.y >= int(size.y)) {
        if ((extend & 8u) == 0u) return vec4(0.0);
        cell.y = int(size.y) - 1;
    }
    return output_color(unpack_rgba(bg_cells[uint(cell.y) * size.x + uint(cell.x)]));
}

void main() {
    out_color = cell_color();
#ifdef OVER_SCREEN_BACKGROUND
    if (out_color.a == 0.0) out_color = output_color(unpack_rgba(bg_color_packed));
#endif
}
