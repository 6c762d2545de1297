// Quarter turns clockwise by rotation (0, 90, 180 or 270 degrees; other values unchanged). The
// target has the turned size (width and height swapped for 90 and 270).

void main() {
    vec2 t = vTexCoord;
    if (rotation == 90) t = vec2(vTexCoord.y, 1.0 - vTexCoord.x);
    else if (rotation == 180) t = 1.0 - vTexCoord;
    else if (rotation == 270) t = vec2(1.0 - vTexCoord.y, vTexCoord.x);
    fragColor = texture(tex0, t);
}
