// The sampled image pixel (stored straight, not premultiplied).
layout(binding = 0) uniform sampler2D image;
in vec2 tex_coord;
layout(location = 0) out vec4 out_color;
void main() { out_color = output_color(texture(image, tex_coord)); }
