// Gain and offset: alpha x colour + beta (0..1 scale, clamped by the target); alpha unchanged.

void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(gain * c.rgb + offset, c.a);
}
