// Plasma: sine interference bands in shifting rainbow colours, screened over the image by val.

vec4 plasma1Color(vec4 c, vec2 uv) {
    vec2 p = (uv - 0.5) * vec2(u.size.x / u.size.y, 1.0) * 6.0;
    float v = sin(p.x) + sin(p.y * 1.3 + 1.0) + sin((p.x + p.y) * 0.7) + sin(length(p + vec2(1.5, -0.8)) * 1.8);
    vec3 plasma = 0.5 + 0.5 * cos(v * 1.6 + vec3(0.0, 2.1, 4.2));
    vec3 screen = 1.0 - (1.0 - c.rgb) * (1.0 - plasma);
    return vec4(mix(c.rgb, screen, val), c.a);
}

void main() { fragColor = plasma1Color(texture(tex0, vTexCoord), vTexCoord); }
