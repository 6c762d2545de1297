// Pixel stretch: right of a vertical line every row repeats the line's pixel, smearing it into
// streaks to the edge; val moves the line from the right edge toward the left.

void main() {
    float line = 1.0 - 0.7 * val;
    float x = min(vTexCoord.x, line);
    fragColor = texture(tex0, vec2(x, vTexCoord.y));
}
