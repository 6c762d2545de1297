// Ink sketch: the grey image posterised into a few flat tones on white paper, with dark
// outlines where the grey changes sharply (a Sobel edge at pxsize spacing); val strengthens
// the outlines and deepens the tones.

float greyAt(vec2 uv) { return zrLuma(texture(tex0, uv).rgb); }

void main() {
    vec2 d = max(pxsize, 1.0) / u.size;
    float tl = greyAt(vTexCoord + d * vec2(-1, -1)), t = greyAt(vTexCoord + d * vec2(0, -1));
    float tr = greyAt(vTexCoord + d * vec2(1, -1)), l = greyAt(vTexCoord + d * vec2(-1, 0));
    float r = greyAt(vTexCoord + d * vec2(1, 0)), bl = greyAt(vTexCoord + d * vec2(-1, 1));
    float b = greyAt(vTexCoord + d * vec2(0, 1)), br = greyAt(vTexCoord + d * vec2(1, 1));
    float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    float gy = (bl + 2.0 * b + br) - (tl + 2.0 * t + tr);
    float edge = smoothstep(0.35 - 0.25 * val, 0.6 - 0.3 * val, length(vec2(gx, gy)));
    float levels = 4.0;
    float grey = greyAt(vTexCoord);
    float tone = floor(grey * levels + 0.5) / levels;
    tone = mix(1.0, tone, 0.35 + 0.4 * val);
    fragColor = vec4(vec3(tone * (1.0 - edge)), 1.0);
}
