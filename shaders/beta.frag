// Brightness offset: colour + val (0..1 scale, clamped by the target); alpha unchanged.

vec4 betaColor(vec4 c, vec2 uv) {
    return vec4(c.rgb + val, c.a);
}

void main() { fragColor = betaColor(texture(tex0, vTexCoord), vTexCoord); }
