// A mirror: the leftmost outputWidth / 2 source columns, then the same columns reversed; the
// target is outputWidth pixels wide.

void main() {
    float x = vTexCoord.x * outputWidth;
    float sourceX = x < 0.5 * outputWidth ? x : outputWidth - x;
    fragColor = texture(tex0, vec2(sourceX / u.size.x, vTexCoord.y));
}
