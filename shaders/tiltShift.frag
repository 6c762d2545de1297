// Tilt-shift: the sharp image (texture 0) in a band through the centre along angle (radians,
// clockwise from horizontal), the blurred image (texture 1) outside it. bandWidth is the band's
// half width in units of half the shorter side; the change to blurred is smooth over the same
// width again (at least 0.1). Texture 1 is the blur at its working size, of which the image
// spans the part blurCoverage (0..1 on each axis; see usm.frag).
uniform sampler2D tex1;

void main() {
    vec2 p = (vTexCoord - 0.5) * u.size;
    vec2 normal = vec2(-sin(angle), cos(angle));
    float away = abs(dot(p, normal)) / (0.5 * min(u.size.x, u.size.y));
    float edge = max(bandWidth, 0.1);
    float blurred = smoothstep(bandWidth, bandWidth + edge, away);
    fragColor = mix(texelFetch(tex0, ivec2(vTexCoord * u.size), 0), texture(tex1, vTexCoord * blurCoverage), blurred);
}
