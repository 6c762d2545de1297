// One direction of a separable Gaussian blur: standard deviation sigma in source pixels,
// normalised weights out to three sigma, edges clamped. Sigma 0 copies.

void main() {
    ivec2 size = ivec2(u.size);
    ivec2 pixel = ivec2(vTexCoord * u.size);
    if (sigma <= 0.0) {
        fragColor = texelFetch(tex0, clamp(pixel, ivec2(0), size - 1), 0);
        return;
    }
    // The filter never asks for more than 2.5 working pixels; the cap bounds a stray value.
    int radius = min(int(ceil(3.0 * sigma)), 48);
    ivec2 step = vertical > 0.5 ? ivec2(0, 1) : ivec2(1, 0);
    float k = -0.5 / (sigma * sigma);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        float w = exp(k * float(i * i));
        sum += w * texelFetch(tex0, clamp(pixel + i * step, ivec2(0), size - 1), 0);
        total += w;
    }
    fragColor = sum / total;
}
