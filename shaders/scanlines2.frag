// Old screen: scan lines over a red, green and blue column mask, with a gentle glow that keeps
// bright areas bright and a darkened border; val sets the strength.

vec4 scanlines2Color(vec4 c, vec2 uv) {
    vec2 pixel = uv * u.size;
    float period = max(3.0, u.size.y / 200.0);
    float line = 0.5 + 0.5 * cos(fract(pixel.y / period) * 6.28318);
    int column = int(mod(floor(pixel.x / max(1.0, period / 3.0)), 3.0));
    vec3 mask = column == 0 ? vec3(1.0, 0.55, 0.55) : (column == 1 ? vec3(0.55, 1.0, 0.55) : vec3(0.55, 0.55, 1.0));
    vec3 crt = c.rgb * mix(vec3(1.0), mask, 0.8) * (1.0 - 0.6 * line) * 1.5;
    vec2 edge = uv * (1.0 - uv);
    float border = clamp(pow(edge.x * edge.y * 20.0, 0.25), 0.0, 1.0);
    return vec4(clamp(mix(c.rgb, crt * border, val), 0.0, 1.0), c.a);
}

void main() { fragColor = scanlines2Color(texture(tex0, vTexCoord), vTexCoord); }
