// Water reflection: below a horizon line the picture above it is mirrored, with ripples that
// widen toward the viewer and a darker, bluer tint; val raises the horizon from the bottom
// edge (0, no water) to the middle (1).

void main() {
    float horizon = 1.0 - 0.5 * val;
    vec4 c = texture(tex0, vTexCoord);
    if (vTexCoord.y <= horizon) {
        fragColor = c;
        return;
    }
    float depth = (vTexCoord.y - horizon) / max(1.0 - horizon, 1e-4);
    float wave = sin(vTexCoord.y * u.size.y * 0.25 / (0.3 + depth)) * (0.002 + 0.01 * depth);
    vec2 mirrored = vec2(vTexCoord.x + wave, 2.0 * horizon - vTexCoord.y);
    vec4 water = texture(tex0, clamp(mirrored, 0.0, 1.0));
    vec3 tinted = mix(water.rgb * 0.8, vec3(0.1, 0.2, 0.3), 0.15 + 0.25 * depth);
    fragColor = vec4(tinted, c.a);
}
