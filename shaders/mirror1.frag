// Mirror symmetry: the part of the image left of a vertical axis is reflected onto the right;
// val moves the axis from a quarter to three quarters of the width.

void main() {
    float axis = 0.25 + 0.5 * val;
    float x = vTexCoord.x <= axis ? vTexCoord.x : 2.0 * axis - vTexCoord.x;
    fragColor = texture(tex0, vec2(clamp(x, 0.0, 1.0), vTexCoord.y));
}
