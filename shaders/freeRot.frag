// The source turned clockwise by angle (radians) about its centre and enlarged by zoom, so that
// the target (of the source's aspect) shows the rotated crop rectangle with no corner outside.

void main() {
    // Target point in source pixels from the centre, y downwards.
    vec2 p = (vTexCoord - 0.5) * u.size / zoom;
    float c = cos(angle);
    float s = sin(angle);
    vec2 source = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
    fragColor = texture(tex0, source / u.size + 0.5);
}
