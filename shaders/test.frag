// The test filter: the colour mixed toward its Rec. 709 grey by val (0 unchanged, 1 grey).

void main() {
    vec4 c = texture(tex0, vTexCoord);
    fragColor = vec4(mix(c.rgb, vec3(zrLuma(c.rgb)), val), c.a);
}
