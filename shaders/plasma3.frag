// Liquid plasma: the image warped by flowing sine fields, with a faint colour tint from the
// same field; val sets how far it flows.

void main() {
    vec2 p = vTexCoord * vec2(u.size.x / u.size.y, 1.0) * 8.0;
    vec2 flow = vec2(sin(p.y + sin(p.x * 0.8)), cos(p.x * 1.1 + sin(p.y * 0.6)));
    vec4 c = texture(tex0, vTexCoord + flow * 0.02 * val);
    vec3 tint = 0.5 + 0.5 * cos(flow.x * 2.0 + vec3(0.0, 2.1, 4.2));
    fragColor = vec4(mix(c.rgb, c.rgb * (0.6 + 0.8 * tint), 0.5 * val), c.a);
}
