// Pixel stretch, vertical: below a horizontal line every column repeats the line's pixel,
// pouring streaks down to the bottom; val raises the line from the bottom edge.

void main() {
    float line = 1.0 - 0.7 * val;
    float y = min(vTexCoord.y, line);
    fragColor = texture(tex0, vec2(vTexCoord.x, y));
}
