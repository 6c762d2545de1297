// Psychedelic plasma: the image's brightness drives the phase of a rainbow palette that also
// ripples across the picture; val mixes it in.

vec4 plasma2Color(vec4 c, vec2 uv) {
    vec2 p = (uv - 0.5) * vec2(u.size.x / u.size.y, 1.0) * 5.0;
    float ripple = sin(p.x * 1.7 + sin(p.y * 2.3)) + sin(length(p) * 2.5);
    float phase = zrLuma(c.rgb) * 6.28318 + ripple;
    vec3 palette = 0.5 + 0.5 * cos(phase + vec3(0.0, 2.1, 4.2));
    return vec4(mix(c.rgb, palette * (0.4 + 0.8 * zrLuma(c.rgb)), val), c.a);
}

void main() { fragColor = plasma2Color(texture(tex0, vTexCoord), vTexCoord); }
