// Mirror by direction: 1 left-right, 2 top-bottom, anything else unchanged.

void main() {
    vec2 t = vTexCoord;
    if (direction == 1) t.x = 1.0 - t.x;
    else if (direction == 2) t.y = 1.0 - t.y;
    fragColor = texture(tex0, t);
}
