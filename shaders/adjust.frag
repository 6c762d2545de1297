// The basic adjustments, in this order: white balance as per-channel gains on the stored
// values, exposure (2^stops) as a gain on light in a display space of gamma 2.2 (so the stored
// values scale by 2^(stops / 2.2)), brightness as a rational tone curve from its gain
// (g x / ((g - 1) x + 1): 0 and 1 stay, gain 2 lifts mid-grey to 2/3), contrast about mid-grey,
// and saturation as a mix with the Rec. 709 luma. The defaults (1, 1, 0, 0, the 6500 K factors)
// change nothing. This is the interactive filter and a software rasteriser runs every step on
// every pixel, so the per-pixel work stays free of pow and exponentials: the white balance and
// exposure gains come as one gain per channel in lightGain (rgb), which the host works out from
// whiteBalance and exposureStops.

vec4 adjustColor(vec4 c, vec2 uv) {
    vec3 rgb = clamp(c.rgb * lightGain.rgb, 0.0, 1.0);
    float g = max(brightnessGain, 0.001);
    rgb = g * rgb / ((g - 1.0) * rgb + 1.0);
    rgb = (rgb - 0.5) * (1.0 + contrast) + 0.5;
    rgb = mix(vec3(zrLuma(rgb)), rgb, saturation);
    return vec4(rgb, c.a);
}

void main() { fragColor = adjustColor(texture(tex0, vTexCoord), vTexCoord); }
