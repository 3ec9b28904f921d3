// One image placement: a quad at its cell plus offset, showing the source rectangle.
layout(location = 0) in vec2 grid_pos;
layout(location = 1) in vec2 cell_offset;
layout(location = 2) in vec4 source_rect;
layout(location = 3) in vec2 dest_size;
layout(binding = 0) uniform sampler2D image;

out vec2 tex_coord;

void main() {
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    vec2 pos = cell_size * grid_pos + cell_offset + dest_size * corner;
    gl_Position = projection_matrix * vec4(pos, 0.0, 1.0);
    tex_coord = (source_rect.xy + source_rect.zw * corner) / vec2(textureSize(image, 0));
}
