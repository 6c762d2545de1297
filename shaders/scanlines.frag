// Scan lines: every other line of a raster of about 270 lines over the height (lines at least
// three pixels apart) is darkened by val, with soft line edges.

void main() {
    float period = max(3.0, u.size.y / 270.0);
    float phase = fract(vTexCoord.y * u.size.y / period);
    float line = 0.5 + 0.5 * cos(phase * 6.28318);
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(c.rgb * (1.0 - 0.75 * val * line), c.a);
}
