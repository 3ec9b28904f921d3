// The run's background colour.
flat in vec4 run_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = run_color; }
