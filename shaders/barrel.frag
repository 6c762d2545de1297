// Barrel distortion of strength val: the source is sampled at radius r (1 + val r^2) / (1 + val),
// with r from the centre in units of half the diagonal, so the corners stay and the middle
// bulges; a negative val gives a pincushion, with black where it reaches outside the source.

void main() {
    vec2 d = (vTexCoord - 0.5) * u.size;
    float r2 = dot(d, d) / dot(0.5 * u.size, 0.5 * u.size);
    vec2 t = 0.5 + (vTexCoord - 0.5) * (1.0 + strength * r2) / (1.0 + strength);
    bool inside = all(greaterThanEqual(t, vec2(0.0))) && all(lessThanEqual(t, vec2(1.0)));
    fragColor = inside ? texture(tex0, t) : vec4(0.0, 0.0, 0.0, 1.0);
}
