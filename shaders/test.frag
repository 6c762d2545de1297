// The test filter: the colour mixed toward its Rec. 709 grey by val (0 unchanged, 1 grey).

vec4 testColor(vec4 c, vec2 uv) {
    return vec4(mix(c.rgb, vec3(zrLuma(c.rgb)), val), c.a);
}

void main() { fragColor = testColor(texture(tex0, vTexCoord), vTexCoord); }
