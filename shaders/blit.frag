// A copy of the image, resampled bilinearly to the target.
void main() {
    fragColor = texture(tex0, vTexCoord);
}
