// The quad turned clockwise by angle about the view's centre and scaled, in drawable pixels so
// that the image keeps its proportions on a drawable that is not square.

void main() {
    vTexCoord = texCoord;
    vec2 halfSize = 0.5 * drawableSize;
    vec2 p = position * halfSize;
    float c = cos(angle);
    float s = sin(angle);
    // Clockwise on screen with y up.
    vec2 turned = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
    gl_Position = vec4(turned * scale / halfSize, 0.0, 1.0);
}
