// One glyph quad per instance, placed at its cell plus the glyph's bearings.
layout(location = 0) in uvec2 glyph_pos;
layout(location = 1) in uvec2 glyph_size;
layout(location = 2) in ivec2 bearings;
layout(location = 3) in uvec2 grid_pos;
layout(location = 4) in uvec4 color;
layout(location = 5) in uint atlas;
layout(location = 6) in uint bools;

layout(std430, binding = 2) readonly buffer BgCells { uint bg_cells[]; };

out vec2 tex_coord;
flat out uint atlas_index;
flat out vec4 text_color;

void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 size = vec2(glyph_size);
    vec2 origin = cell_size * vec2(grid_pos) + vec2(float(bearings.x), cell_size.y - float(bearings.y));
    gl_Position = projection_matrix * vec4(origin + size * corner, 0.0, 1.0);
    tex_coord = vec2(glyph_pos) + size * corner;
    atlas_index = atlas;

    vec4 c = vec4(color) / 255.0;
    uvec2 cursor = uvec2(cursor_pos_packed & 0xFFFFu, cursor_pos_packed >> 16);
    bool under_cursor = grid_pos.y == cursor.y &&
                        (grid_pos.x == cursor.x || (uniform_flag(0u) && grid_pos.x == cursor.x + 1u));
    if ((bools & 2u) == 0u && under_cursor) {
        c = vec4(unpack_rgba(cursor_color_packed).rgb, c.a);
    } else if ((bools & 1u) == 0u && min_contrast > 1.0) {
        uvec2 gs = grid_size();
        vec4 bg = unpack_rgba(bg_color_packed);
        if (grid_pos.x < gs.x && grid_pos.y < gs.y) {
            vec4 cell = unpack_rgba(bg_cells[grid_pos.y * gs.x + grid_pos.x]);
            if (cell.a > 0.0) bg = cell;
        }
        c.rgb = contrasted_color(c.rgb, bg.rgb, min_contrast);
    }
    text_color = output_color(c);
}
