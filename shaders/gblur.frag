// One direction of a separable Gaussian blur whose weights the host computed once for its sigma:
// normalised, out to the radius ceil(3 sigma) texels (at most 8), which is the program's constant
// ("gblur@6" for 6; "gblur" alone copies); nearWeights holds those of taps 1 to 4 on each side,
// farWeights those of 5 to 8, and the centre takes what the taps within the radius leave of 1.
// Exact texel reads, edges clamped (the replicated border). The loop's constant length lets the
// compiler unroll it: on llvmpipe a loop to a uniform radius cost the pass a sixth more.

#ifndef ZR_PROGRAM_CONSTANT
#define ZR_PROGRAM_CONSTANT 0
#endif
#define ZR_RADIUS min(ZR_PROGRAM_CONSTANT, 8)

void main() {
    ivec2 size = ivec2(u.size);
    ivec2 pixel = ivec2(vTexCoord * u.size);
    ivec2 step = vertical == 1 ? ivec2(0, 1) : ivec2(1, 0);
    vec4 sum = vec4(0.0);
    float sides = 0.0;
    for (int i = 1; i <= ZR_RADIUS; ++i) {
        float weight = i <= 4 ? nearWeights[i - 1] : farWeights[i - 5];
        sum += weight * (texelFetch(tex0, max(pixel - i * step, ivec2(0)), 0) +
                         texelFetch(tex0, min(pixel + i * step, size - 1), 0));
        sides += weight;
    }
    fragColor = sum + texelFetch(tex0, pixel, 0) * (1.0 - 2.0 * sides);
}
