// The basic adjustments, in this order: white balance and exposure (2^stops) in linear light,
// then brightness as the tone curve x^(1/gain), contrast about mid-grey, and saturation as a
// mix with the Rec. 709 luma. The defaults (1, 1, 0, 0, the 6500 K factors) change nothing.
#define saturation u.floats.x
#define brightnessGain u.floats.y
#define exposureStops u.floats.z
#define contrast u.floats.w
#define whiteBalance u.value3

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 linear = zrToLinear(c.rgb) * (whiteBalance / zrNeutralWhite) * exp2(exposureStops);
    vec3 rgb = clamp(zrToSrgb(linear), 0.0, 1.0);
    rgb = pow(rgb, vec3(1.0 / max(brightnessGain, 0.001)));
    rgb = (rgb - 0.5) * (1.0 + contrast) + 0.5;
    rgb = mix(vec3(zrLuma(rgb)), rgb, saturation);
    fragColor = vec4(rgb, c.a);
}
