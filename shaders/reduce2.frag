// One halving of the blur's reduction: each output texel is the mean of the 2 x 2 input texels
// it covers (output texel i covers input texels 2 i and 2 i + 1), so every input pixel counts
// the same and nothing aliases. Texels past the input's edge are the edge's copies, the
// replicated border of the blur. The mean is taken in floating point: bilinear samples at the
// corners would round each 8-bit blend and brighten the image a little with every step. The
// output is ceil(input / 2) on each side. Halving and quartering are two programs because
// llvmpipe runs both sides of a branch on a uniform under a mask: one program choosing its
// step cost a halving what a quartering and a halving together cost.
void main() {
    ivec2 inputSize = ivec2(u.size);
    ivec2 origin = ivec2(floor(vTexCoord * ceil(u.size / 2.0))) * 2;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            sum += texelFetch(tex0, min(origin + ivec2(x, y), inputSize - 1), 0);
    fragColor = sum * 0.25;
}
