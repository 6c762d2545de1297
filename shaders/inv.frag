// The negative: 1 - x per colour channel; alpha unchanged.
void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(1.0 - c.rgb, c.a);
}
