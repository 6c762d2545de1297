// Mirror by direction: 1 left-right, 2 top-bottom, anything else unchanged. An exact copy of
// texels (the fragment's window position is its pixel in the off-screen target).

void main() {
    ivec2 size = ivec2(u.size);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    if (direction == 1) pixel.x = size.x - 1 - pixel.x;
    else if (direction == 2) pixel.y = size.y - 1 - pixel.y;
    fragColor = texelFetch(tex0, pixel, 0);
}
