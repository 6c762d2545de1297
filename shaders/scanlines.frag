// Scan lines: every other line of a raster of about 270 lines over the height (lines at least
// three pixels apart) is darkened by val, with soft line edges.

vec4 scanlinesColor(vec4 c, vec2 uv) {
    float period = max(3.0, u.size.y / 270.0);
    float phase = fract(uv.y * u.size.y / period);
    float line = 0.5 + 0.5 * cos(phase * 6.28318);
    return vec4(c.rgb * (1.0 - 0.75 * val * line), c.a);
}

void main() { fragColor = scanlinesColor(texture(tex0, vTexCoord), vTexCoord); }
