// The blurred reduction enlarged bilinearly to the target. The reduction covers a little more
// than the image when a side is not a multiple of its step (the halving rounds up), so the
// target spans only the part coverage (0..1 of the input on each axis) of it.
void main() {
    fragColor = texture(tex0, vTexCoord * coverage);
}
