// Local tone mapping against the blurred base (texture 1): macro pulls the base luminance
// toward the image's mean (less large-scale contrast, shadows opened and skies held), micro
// amplifies the detail above the base, top rolls the highlights off smoothly instead of
// clipping them. Texture 1 is the blur at its working size, of which the image spans the part
// blurCoverage.xy (0..1 on each axis; see usm.frag).

uniform sampler2D tex1;

void main() {
    vec4 c = texelFetch(tex0, ivec2(vTexCoord * u.size), 0);
    float source = zrLuma(c.rgb);
    float base = zrLuma(texture(tex1, vTexCoord * blurCoverage.xy).rgb);
    // Shadows are lifted harder than highlights are lowered, so that bright subjects stay bright.
    float pull = base < meanLuminance ? 0.75 : 0.35;
    float compressedBase = meanLuminance + (base - meanLuminance) * (1.0 - pull * macro);
    float detail = (source - base) * (1.0 + 1.5 * micro);
    float tone = compressedBase + detail;
    // Shoulder: above the knee, tone approaches 1 without reaching a hard clip.
    float knee = 1.0 - 0.5 * top;
    if (top > 0.0 && tone > knee) {
        float range = 1.0 - knee;
        tone = knee + range * (1.0 - exp(-(tone - knee) / range));
    }
    tone = max(tone, 0.0);
    // Scale the colour by the change of luminance; in deep shadows add it instead, so that
    // near-black pixels neither explode nor lose their hue.
    vec3 scaled = c.rgb * (tone / max(source, 1e-4));
    vec3 shifted = c.rgb + (tone - source);
    vec3 rgb = mix(shifted, scaled, smoothstep(0.02, 0.1, source));
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a);
}
