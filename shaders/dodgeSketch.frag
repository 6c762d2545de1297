// Pencil sketch by colour dodge: the grey image divided by its blurred grey (texture 1) is
// white on flat areas and dark along edges; val darkens the strokes, pxsize widens them. The
// blur is at its working size, of which the image spans the part blurCoverage (see usm.frag).

uniform sampler2D tex1;

void main() {
    vec2 texel = max(pxsize, 1.0) * 0.5 / u.size;
    float grey = zrLuma(texture(tex0, vTexCoord).rgb);
    grey = min(grey, zrLuma(texture(tex0, vTexCoord + vec2(texel.x, 0.0)).rgb));
    grey = min(grey, zrLuma(texture(tex0, vTexCoord - vec2(texel.x, 0.0)).rgb));
    grey = min(grey, zrLuma(texture(tex0, vTexCoord + vec2(0.0, texel.y)).rgb));
    grey = min(grey, zrLuma(texture(tex0, vTexCoord - vec2(0.0, texel.y)).rgb));
    float blurred = zrLuma(texture(tex1, vTexCoord * blurCoverage).rgb);
    float dodge = clamp(grey / max(blurred, 1e-3), 0.0, 1.0);
    float stroke = pow(dodge, 1.0 + 6.0 * val);
    vec3 paper = vec3(0.98, 0.97, 0.94);
    fragColor = vec4(paper * stroke, 1.0);
}
