// One glyph quad per four vertices (its corners, drawn by index as the two
// triangles a strip of four makes), placed at its cell plus the glyph's
// bearings. The glyph's record (TextCell) is read from the text buffer, so that
// a frame is one draw of plain triangles: a software rasterizer takes those in
// batches, where it would go through its whole pipeline once per instance.
// Built with GLYPH_POINTS, one vertex per glyph: a point, the square about the
// glyph's rectangle, whose fragments outside the rectangle are dropped.
layout(std430, binding = 2) readonly buffer BgCells { uint bg_cells[]; };
layout(std430, binding = 3) readonly buffer TextCells { uint text_cells[]; };

#ifdef GLYPH_POINTS
flat out vec2 glyph_corner;  // the rectangle's top left in window pixels, as gl_FragCoord
flat out vec2 glyph_texel;
flat out vec2 glyph_extent;
#else
out vec2 tex_coord;
#endif
flat out uint atlas_index;
flat out vec4 text_color;

void main() {
#ifdef GLYPH_POINTS
    uint base = uint(gl_VertexID) * 8u;
#else
    uint base = uint(gl_VertexID >> 2) * 8u;
    uint corner_index = uint(gl_VertexID) & 3u;
#endif
    uvec2 glyph_pos = uvec2(text_cells[base], text_cells[base + 1u]);
    uvec2 glyph_size = uvec2(text_cells[base + 2u], text_cells[base + 3u]);
    uint packed_bearings = text_cells[base + 4u];
    ivec2 bearings = ivec2(int(packed_bearings << 16) >> 16, int(packed_bearings) >> 16);
    uint packed_grid = text_cells[base + 5u];
    uvec2 grid_pos = uvec2(packed_grid & 0xFFFFu, packed_grid >> 16);
    uint packed_color = text_cells[base + 6u];
    uvec4 color = uvec4(packed_color & 0xFFu, (packed_color >> 8) & 0xFFu, (packed_color >> 16) & 0xFFu,
                        packed_color >> 24);
    uint packed_flags = text_cells[base + 7u];
    uint bools = (packed_flags >> 8) & 0xFFu;

    vec2 size = vec2(glyph_size);
    vec2 origin = cell_size * vec2(grid_pos) + vec2(float(bearings.x), cell_size.y - float(bearings.y));
#ifdef GLYPH_POINTS
    // The square about the part of the rectangle inside the window, its side that part's
    // longer one, whose edges lie between pixel centres (a wider square is only more pixels
    // dropped). Its centre never leaves the window: a point whose centre does is clipped
    // whole (the glyph's visible part with it), and a software rasterizer sends the whole
    // batch it came in down its far slower clipping path.
    vec2 corner = origin + vec2(grid_padding.w, grid_padding.x);
    vec2 lo = clamp(corner, vec2(0.0), screen_size);
    vec2 hi = clamp(corner + size, lo, screen_size);
    // A glyph wholly outside is a pixel whose fragments all drop (a size of 0 is undefined).
    gl_PointSize = max(max(hi.x - lo.x, hi.y - lo.y), 1.0);
    gl_Position = projection_matrix * vec4(0.5 * (lo + hi) - vec2(grid_padding.w, grid_padding.x), 0.0, 1.0);
    glyph_corner = corner;
    glyph_texel = vec2(glyph_pos);
    glyph_extent = size;
#else
    vec2 corner = vec2(float(corner_index & 1u), float((corner_index >> 1) & 1u));
    gl_Position = projection_matrix * vec4(origin + size * corner, 0.0, 1.0);
    tex_coord = vec2(glyph_pos) + size * corner;
#endif
    atlas_index = packed_flags & 0xFFu;

    vec4 c = vec4(color) / 255.0;
    uvec2 cursor = uvec2(cursor_pos_packed & 0xFFFFu, cursor_pos_packed >> 16);
    bool under_cursor = grid_pos.y == cursor.y &&
                        (grid_pos.x == cursor.x || (uniform_flag(0u) && grid_pos.x == cursor.x + 1u));
    if ((bools & 2u) == 0u && under_cursor) {
        c = vec4(unpack_rgba(cursor_color_packed).rgb, c.a);
    }
#ifndef NO_MINIMUM_CONTRAST  // for frames without one, which would never take this path
    else if ((bools & 1u) == 0u && min_contrast > 1.0) {
        uvec2 gs = grid_size();
        vec4 bg = unpack_rgba(bg_color_packed);
        if (grid_pos.x < gs.x && grid_pos.y < gs.y) {
            vec4 cell = unpack_rgba(bg_cells[grid_pos.y * gs.x + grid_pos.x]);
            if (cell.a > 0.0) bg = cell;
        }
        c.rgb = contrasted_color(c.rgb, bg.rgb, min_contrast);
    }
#endif
    text_color = output_color(c);
}
