// Red-blue shift, like a misaligned anaglyph: the red channel is taken from one side and the
// green and blue from the other side, up to 4% of the width apart (val).

void main() {
    vec2 offset = vec2(0.02 * val, 0.0);
    vec4 c = texture(tex0, vTexCoord);
    float red = texture(tex0, vTexCoord - offset).r;
    vec2 cyan = texture(tex0, vTexCoord + offset).gb;
    fragColor = vec4(red, cyan, c.a);
}
