// The negative: 1 - x per colour channel; alpha unchanged.
vec4 invColor(vec4 c, vec2 uv) {
    return vec4(1.0 - c.rgb, c.a);
}

void main() { fragColor = invColor(texture(tex0, vTexCoord), vTexCoord); }
