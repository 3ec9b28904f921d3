// Grayscale glyphs tint their coverage with the text colour; colour glyphs
// show the atlas pixel (stored premultiplied).
layout(binding = 0) uniform sampler2D atlas_grayscale;
layout(binding = 1) uniform sampler2D atlas_color;

in vec2 tex_coord;
flat in uint atlas_index;
flat in vec4 text_color;
layout(location = 0) out vec4 out_color;

void main() {
    ivec2 texel = ivec2(floor(tex_coord));
    if (atlas_index == 0u) {
        out_color = text_color * texelFetch(atlas_grayscale, texel, 0).r;
    } else {
        vec4 c = texelFetch(atlas_color, texel, 0);
        if (linear_blending() && c.a > 0.0) c.rgb = srgb_to_linear(c.rgb / c.a) * c.a;
        out_color = c;
    }
}
