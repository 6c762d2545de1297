// A fisheye lens in the circle of radius half the shorter side: output radius rho (0..1) shows
// the source at radius tan(rho theta) / tan(theta) / zoom with theta = 0.9 pi strength (the
// middle grows, the rim shrinks), about a centre moved along the longer side by pan (-1..1,
// end to end); the colour bg outside the circle.

void main() {
    vec2 centre = 0.5 * u.size;
    float radius = 0.5 * min(u.size.x, u.size.y);
    vec2 d = (vTexCoord * u.size - centre) / radius;
    float rho = length(d);
    if (rho > 1.0) {
        fragColor = bg;
        return;
    }
    float theta = clamp(0.9 * 3.14159 * strength, 0.0, 1.5);
    float sourceRho = theta > 1e-4 ? tan(rho * theta) / tan(theta) : rho;
    vec2 along = u.size.x >= u.size.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 sourceCentre = centre + along * pan * (0.5 * max(u.size.x, u.size.y) - radius);
    vec2 direction = rho > 0.0 ? d / rho : vec2(0.0);
    vec2 source = sourceCentre + direction * sourceRho * radius / max(zoom, 0.001);
    fragColor = texture(tex0, source / u.size);
}
