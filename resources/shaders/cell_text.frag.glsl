// Grayscale glyphs tint their coverage with the text colour; colour glyphs
// show the atlas pixel (stored premultiplied).
layout(binding = 0) uniform sampler2D atlas_grayscale;
layout(binding = 1) uniform sampler2D atlas_color;

#ifdef GLYPH_POINTS
flat in vec2 glyph_corner;
flat in vec2 glyph_texel;
flat in vec2 glyph_extent;
#else
in vec2 tex_coord;
#endif
flat in uint atlas_index;
flat in vec4 text_color;
layout(location = 0) out vec4 out_color;

void main() {
#ifdef GLYPH_POINTS
    vec2 at = gl_FragCoord.xy - glyph_corner;  // a pixel centre: k + 0.5 inside the glyph
    if (any(lessThan(at, vec2(0.0))) || any(greaterThanEqual(at, glyph_extent))) discard;
    ivec2 texel = ivec2(glyph_texel + floor(at));
#else
    ivec2 texel = ivec2(floor(tex_coord));
#endif
    if (atlas_index == 0u) {
        out_color = text_color * texelFetch(atlas_grayscale, texel, 0).r;
    } else {
        vec4 c = texelFetch(atlas_color, texel, 0);
        if (linear_blending() && c.a > 0.0) c.rgb = srgb_to_linear(c.rgb / c.a) * c.a;
        out_color = c;
    }
}
