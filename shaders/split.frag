// The before/after comparison: the unedited source, opaque, left of a vertical divider at
// splitValue x the drawable width (splitValue > 0), or above a horizontal divider at
// -splitValue x the drawable height (splitValue < 0); nothing beyond it, so the edited image
// drawn before stays visible there. An on-screen program: gl_FragCoord has y upwards.

void main() {
    bool before = splitValue >= 0.0 ? gl_FragCoord.x < splitValue * drawableWidth
                                     : drawableHeight - gl_FragCoord.y < -splitValue * drawableHeight;
    if (!before) discard;
    fragColor = vec4(texture(tex0, vTexCoord).rgb, 1.0);
}
