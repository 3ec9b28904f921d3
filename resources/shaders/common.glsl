// Shared by every shader: the uniform block, the cell backgrounds and colour helpers.
// Colours leave the shaders premultiplied; with linear blending they are linear and
// the framebuffer encodes them back to sRGB.

layout(std140, binding = 1) uniform Uniforms {
    mat4 projection_matrix;
    vec2 screen_size;
    vec2 cell_size;
    uint grid_size_packed;
    vec4 grid_padding;  // top, right, bottom, left
    uint padding_extend_packed;
    float min_contrast;
    uint cursor_pos_packed;
    uint cursor_color_packed;
    uint bg_color_packed;
    uint bools_packed;  // bytes: cursor wide, display p3, linear blending, linear correction
};

uvec2 grid_size() { return uvec2(grid_size_packed & 0xFFFFu, grid_size_packed >> 16); }
bool uniform_flag(uint byte_index) { return ((bools_packed >> (8u * byte_index)) & 0xFFu) != 0u; }
// Built with NATIVE_BLENDING for frames that blend sRGB values as they are: a software
// rasterizer runs both sides of a branch, so the linear paths are left out there.
#ifdef NATIVE_BLENDING
bool linear_blending() { return false; }
#else
bool linear_blending() { return uniform_flag(2u); }
#endif

vec4 unpack_rgba(uint v) {
    return vec4(float(v & 0xFFu), float((v >> 8) & 0xFFu), float((v >> 16) & 0xFFu), float(v >> 24)) / 255.0;
}

float srgb_to_linear_1(float c) { return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4); }
vec3 srgb_to_linear(vec3 c) { return vec3(srgb_to_linear_1(c.r), srgb_to_linear_1(c.g), srgb_to_linear_1(c.b)); }

// A straight sRGB colour made ready for output: linearised when blending in
// linear space, then premultiplied.
vec4 output_color(vec4 c) {
    if (linear_blending()) c.rgb = srgb_to_linear(c.rgb);
    return vec4(c.rgb * c.a, c.a);
}

float luminance(vec3 c) { return dot(srgb_to_linear(c), vec3(0.2126, 0.7152, 0.0722)); }

float contrast_ratio(vec3 a, vec3 b) {
    float la = luminance(a), lb = luminance(b);
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05);
}

// The text colour, or black or white, whichever meets the minimum contrast
// against the background (the better of the two when neither does).
vec3 contrasted_color(vec3 fg, vec3 bg, float minimum) {
    if (contrast_ratio(fg, bg) >= minimum) return fg;
    float white = contrast_ratio(vec3(1.0), bg), black = contrast_ratio(vec3(0.0), bg);
    return white >= black ? vec3(1.0) : vec3(0.0);
}
