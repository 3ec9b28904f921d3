// The screen's background colour.
layout(location = 0) out vec4 out_color;
void main() { out_color = output_color(unpack_rgba(bg_color_packed)); }
