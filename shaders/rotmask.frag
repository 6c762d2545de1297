// The rotation view's mask: maskColor (blended by its alpha) outside the crop rectangle, the
// rectangle of aspect outputAspect fitted and centred in the drawable of aspect drawableAspect;
// transparent inside. Drawn with the full-target quad.

void main() {
    vec2 halfExtent = outputAspect < drawableAspect ? vec2(outputAspect / drawableAspect, 1.0)
                                                    : vec2(1.0, drawableAspect / outputAspect);
    vec2 p = abs(2.0 * vTexCoord - 1.0);
    bool inside = p.x <= halfExtent.x && p.y <= halfExtent.y;
    fragColor = inside ? vec4(0.0) : maskColor;
}
