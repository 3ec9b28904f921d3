// The background colour with the image over it at its opacity: placed by
// position (0-8, rows of three from the top left), fitted by fit (contain,
// cover, stretch, none) and tiled when repeat is set.
layout(binding = 0) uniform sampler2D image;
flat in float image_opacity;
flat in uint image_info;
layout(location = 0) out vec4 out_color;

void main() {
    vec4 bg = output_color(unpack_rgba(bg_color_packed));
    vec2 img = max(vec2(textureSize(image, 0)), vec2(1.0));
    vec2 scr = screen_size;
    uint position = min(image_info & 0xFu, 8u);
    uint fit = (image_info >> 4) & 3u;
    bool repeat_image = (image_info & 0x40u) != 0u;
    vec2 scale = vec2(1.0);
    if (fit == 0u) scale = vec2(min(scr.x / img.x, scr.y / img.y));
    else if (fit == 1u) scale = vec2(max(scr.x / img.x, scr.y / img.y));
    else if (fit == 2u) scale = scr / img;
    vec2 dest = img * scale;
    vec2 offset = (scr - dest) * vec2(float(position % 3u), float(position / 3u)) * 0.5;
    vec2 pixel = gl_FragCoord.xy;  // the target is drawn top row first
    vec2 uv = (pixel - offset) / dest;
    if (repeat_image) uv = fract(uv);
    else if (any(lessThan(uv, vec2(0.0))) || any(greaterThanEqual(uv, vec2(1.0)))) {
        out_color = bg;
        return;
    }
    vec4 c = output_color(texture(image, uv)) * image_opacity;
    out_color = c + bg * (1.0 - c.a);
}
