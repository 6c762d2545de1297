// Contrast gain: val x colour (0..1 scale, clamped by the target); alpha unchanged.

vec4 alphaColor(vec4 c, vec2 uv) {
    return vec4(val * c.rgb, c.a);
}

void main() { fragColor = alphaColor(texture(tex0, vTexCoord), vTexCoord); }
