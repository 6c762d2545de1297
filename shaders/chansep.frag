// Channel separation: red and blue are sampled displaced to either side of green by up to 3% of
// the width (val), horizontally (direction 0), vertically (1) or diagonally (2).

void main() {
    vec2 axis = direction == 0 ? vec2(1.0, 0.0) : (direction == 1 ? vec2(0.0, 1.0) : vec2(0.7071, 0.7071));
    vec2 offset = axis * (0.03 * val * u.size.x) / u.size;
    vec4 c = texture(tex0, vTexCoord);
    float red = texture(tex0, vTexCoord + offset).r;
    float blue = texture(tex0, vTexCoord - offset).b;
    fragColor = vec4(red, c.g, blue, c.a);
}
