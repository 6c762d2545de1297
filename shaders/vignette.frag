// Vignette: colours darkened smoothly toward black between radius inner and outer, where the
// radius is 1 at the middle of each edge and about 1.41 in the corners; black beyond outer.

void main() {
    vec4 c = texture(tex0, vTexCoord);
    float r = length(2.0 * vTexCoord - 1.0);
    float keep = 1.0 - smoothstep(inner, max(outer, inner + 1e-4), r);
    fragColor = vec4(c.rgb * keep, c.a);
}
