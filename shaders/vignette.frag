// Vignette: colours darkened smoothly toward black between radius inner and outer, where the
// radius is 1 at the middle of each edge and about 1.41 in the corners; black beyond outer.

vec4 vignetteColor(vec4 c, vec2 uv) {
    float r = length(2.0 * uv - 1.0);
    float keep = 1.0 - smoothstep(inner, max(outer, inner + 1e-4), r);
    return vec4(c.rgb * keep, c.a);
}

void main() { fragColor = vignetteColor(texture(tex0, vTexCoord), vTexCoord); }
