// Quarter turns clockwise by rotation (0, 90, 180 or 270 degrees; other values unchanged). The
// target has the turned size (width and height swapped for 90 and 270). An exact copy of texels
// (the fragment's window position is its pixel in the off-screen target); size is the source's.

void main() {
    ivec2 size = ivec2(u.size);
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec2 source = p;
    if (rotation == 90) source = ivec2(p.y, size.y - 1 - p.x);
    else if (rotation == 180) source = size - 1 - p;
    else if (rotation == 270) source = ivec2(size.x - 1 - p.y, p.x);
    fragColor = texelFetch(tex0, clamp(source, ivec2(0), size - 1), 0);
}
