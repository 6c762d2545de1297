// Brightness offset: colour + val (0..1 scale, clamped by the target); alpha unchanged.

void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(c.rgb + val, c.a);
}
