// Block glitch: the image in square blocks; a random share of them (growing with val) shows
// another place of the image, with its channels swapped or inverted, like a damaged stream.

uniform sampler2D tex1;

vec4 noiseAt(ivec2 p) { return texelFetch(tex1, p % 1280, 0); }

void main() {
    float blockSide = max(8.0, u.size.y / 24.0);
    ivec2 block = ivec2(vTexCoord * u.size / blockSide);
    vec4 n = noiseAt(block * ivec2(7, 3) + ivec2(101, 57));
    vec4 c = texture(tex0, vTexCoord);
    if (n.r < 1.0 - 0.45 * val) {
        fragColor = c;
        return;
    }
    vec2 jump = (n.gb - 0.5) * vec2(0.3, 0.1);
    vec4 moved = texture(tex0, fract(vTexCoord + jump));
    vec3 rgb = n.g > 0.66 ? moved.gbr : (n.g > 0.33 ? moved.rgb : 1.0 - moved.rgb);
    fragColor = vec4(rgb, c.a);
}
