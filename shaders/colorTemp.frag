// Colour temperature: the colour multiplied in linear light by the white balance factors
// (divided by the 6500 K ones), mixed with the unchanged colour by amount.

vec4 colorTempColor(vec4 c, vec2 uv) {
    vec3 balanced = zrToSrgb(zrToLinear(c.rgb) * (whiteBalance / zrNeutralWhite));
    return vec4(mix(c.rgb, balanced, amount), c.a);
}

void main() { fragColor = colorTempColor(texture(tex0, vTexCoord), vTexCoord); }
