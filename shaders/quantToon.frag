// Cartoon: colours posterised into flat bands (the value quantised while the hue and chroma
// are kept), with dark outlines from a Sobel edge at pxsize spacing; val strengthens the
// outlines and reduces the number of bands.

float greyAt(vec2 uv) { return zrLuma(texture(tex0, uv).rgb); }

void main() {
    vec2 d = max(pxsize, 1.0) / u.size;
    float tl = greyAt(vTexCoord + d * vec2(-1, -1)), t = greyAt(vTexCoord + d * vec2(0, -1));
    float tr = greyAt(vTexCoord + d * vec2(1, -1)), l = greyAt(vTexCoord + d * vec2(-1, 0));
    float r = greyAt(vTexCoord + d * vec2(1, 0)), bl = greyAt(vTexCoord + d * vec2(-1, 1));
    float b = greyAt(vTexCoord + d * vec2(0, 1)), br = greyAt(vTexCoord + d * vec2(1, 1));
    float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    float gy = (bl + 2.0 * b + br) - (tl + 2.0 * t + tr);
    float edge = smoothstep(0.3 - 0.2 * val, 0.55 - 0.25 * val, length(vec2(gx, gy)));

    vec4 c = texture(tex0, vTexCoord);
    float value = max(max(c.r, c.g), c.b);
    float levels = 6.0 - 3.0 * val;
    float banded = (floor(value * levels) + 0.75) / levels;
    vec3 painted = value > 1e-4 ? c.rgb * min(banded / value, 4.0) : vec3(0.0);
    // A little extra saturation gives the bands the look of paint.
    painted = mix(vec3(zrLuma(painted)), painted, 1.25);
    fragColor = vec4(clamp(painted, 0.0, 1.0) * (1.0 - 0.9 * edge), c.a);
}
