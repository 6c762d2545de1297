// Gain and offset: alpha x colour + beta (0..1 scale, clamped by the target); alpha unchanged.

vec4 alphaBetaColor(vec4 c, vec2 uv) {
    return vec4(gain * c.rgb + offset, c.a);
}

void main() { fragColor = alphaBetaColor(texture(tex0, vTexCoord), vTexCoord); }
