// The background image pass: one triangle over the target; the record's
// opacity and packed placement go to the fragment stage.
layout(location = 0) in float opacity;
layout(location = 1) in uint info;

flat out float image_opacity;
flat out uint image_info;

void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    image_opacity = opacity;
    image_info = info;
}
