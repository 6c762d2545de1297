// Colour balance: per-channel gains; with presLum 1 the result is scaled back to the input's
// Rec. 709 luma, so only the hue moves (values between 0 and 1 mix the two).

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 rgb = c.rgb * gains;
    float lumaOut = zrLuma(rgb);
    vec3 preserved = lumaOut > 0.0 ? rgb * (zrLuma(c.rgb) / lumaOut) : rgb;
    fragColor = vec4(mix(rgb, preserved, presLum), c.a);
}
