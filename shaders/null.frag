// A copy of the image, resampled bilinearly to the target (the pass-through filter).
void main() {
    fragColor = texture(tex0, vTexCoord);
}
