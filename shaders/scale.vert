// The quad scaled by zoom about the view's centre, then moved by the pan (fractions of the
// view's width and height, y downwards as on screen).

void main() {
    vTexCoord = texCoord;
    gl_Position = vec4(position * zoom + vec2(2.0 * panX, -2.0 * panY), 0.0, 1.0);
}
