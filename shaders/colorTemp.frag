// Colour temperature: the colour multiplied in linear light by the white balance factors
// (divided by the 6500 K ones), mixed with the unchanged colour by amount.

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 balanced = zrToSrgb(zrToLinear(c.rgb) * (whiteBalance / zrNeutralWhite));
    fragColor = vec4(mix(c.rgb, balanced, amount), c.a);
}
