// The crop as a copy of whole source pixels: target pixel (i, j) is source pixel pixelOrigin +
// (i, j), the host's snapping of the rectangle (cropOrigin, cropSize: fractions of the source,
// y from the top) to the pixel grid. Off-screen targets keep row 0 at the image's top, so the
// fragment's window position is its pixel in the target.

void main() {
    fragColor = texelFetch(tex0, min(pixelOrigin + ivec2(gl_FragCoord.xy), ivec2(u.size) - 1), 0);
}
