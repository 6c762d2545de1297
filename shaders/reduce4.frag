// Two halvings of the blur's reduction in one pass, as reduce2.frag does one: each output texel
// is the mean of the 4 x 4 input texels it covers, edges replicated, the mean taken in floating
// point. The output is ceil(input / 4) on each side.
void main() {
    ivec2 inputSize = ivec2(u.size);
    ivec2 origin = ivec2(floor(vTexCoord * ceil(u.size / 4.0))) * 4;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            sum += texelFetch(tex0, min(origin + ivec2(x, y), inputSize - 1), 0);
    fragColor = sum * 0.0625;
}
