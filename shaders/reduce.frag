// One step of the blur's reduction, step 2 or 4: each output texel is the mean of the
// step x step input texels it covers (output texel i covers input texels step i to
// step i + step - 1), so every input pixel counts the same and nothing aliases. Texels past the
// input's edge are the edge's copies, the replicated border of the blur. The mean is taken in
// floating point: bilinear samples at the corners would round each 8-bit blend and brighten the
// image a little with every step. The output is ceil(input / step) on each side.
void main() {
    ivec2 inputSize = ivec2(u.size);
    ivec2 origin = ivec2(floor(vTexCoord * ceil(u.size / float(step)))) * step;
    // Loops of constant length for each step: llvmpipe runs a loop whose length is a uniform
    // as a masked loop, which cost 13 % of an HDR render at 12 MP.
    vec4 sum = vec4(0.0);
    if (step == 2) {
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                sum += texelFetch(tex0, min(origin + ivec2(x, y), inputSize - 1), 0);
        fragColor = sum * 0.25;
    } else {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                sum += texelFetch(tex0, min(origin + ivec2(x, y), inputSize - 1), 0);
        fragColor = sum * 0.0625;
    }
}
