// Colour balance: per-channel gains; with presLum 1 the result is scaled back to the input's
// Rec. 709 luma, so only the hue moves (values between 0 and 1 mix the two).

vec4 balanceColor(vec4 c, vec2 uv) {
    vec3 rgb = c.rgb * gains;
    float lumaOut = zrLuma(rgb);
    vec3 preserved = lumaOut > 0.0 ? rgb * (zrLuma(c.rgb) / lumaOut) : rgb;
    return vec4(mix(rgb, preserved, presLum), c.a);
}

void main() { fragColor = balanceColor(texture(tex0, vTexCoord), vTexCoord); }
