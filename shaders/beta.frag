// Brightness offset: colour + val (0..1 scale, clamped by the target); alpha unchanged.
#define val u.floats.x

void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(c.rgb + val, c.a);
}
