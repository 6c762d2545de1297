// The source rectangle (x, y, w, h), fractions of the source with y from the top, stretched
// over the target.

void main() {
    fragColor = texture(tex0, cropOrigin + vTexCoord * cropSize);
}
