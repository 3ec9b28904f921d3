// A run of cells of one row with one opaque background colour: one quad per
// four vertices (drawn by index), over exactly the pixels of its cells.
layout(std430, binding = 4) readonly buffer BgRuns { uint bg_runs[]; };

flat out vec4 run_color;

void main() {
    uint base = uint(gl_VertexID >> 2) * 3u;
    uint corner_index = uint(gl_VertexID) & 3u;
    uint packed_pos = bg_runs[base];
    vec2 first = vec2(float(packed_pos & 0xFFFFu), float(packed_pos >> 16));
    vec2 corner = vec2(float(corner_index & 1u), float((corner_index >> 1) & 1u));
    vec2 cells = vec2(float(bg_runs[base + 1u]), 1.0);
    gl_Position = projection_matrix * vec4(cell_size * (first + cells * corner), 0.0, 1.0);
    run_color = output_color(unpack_rgba(bg_runs[base + 2u]));
}
