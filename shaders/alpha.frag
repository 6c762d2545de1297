// Contrast gain: val x colour (0..1 scale, clamped by the target); alpha unchanged.

void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(val * c.rgb, c.a);
}
