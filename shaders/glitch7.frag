// Compression glitch: the picture breaks into coarse macroblocks of flat colour in a random
// share of the image (growing with val), with banded colours inside them and a few bright
// noise bars.

uniform sampler2D tex1;

vec4 noiseAt(ivec2 p) { return texelFetch(tex1, p % 1280, 0); }

void main() {
    float blockSide = max(4.0, u.size.y / 48.0);
    vec2 blocks = u.size / blockSide;
    ivec2 block = ivec2(vTexCoord * blocks);
    vec4 n = noiseAt(block * ivec2(5, 9) + ivec2(31, 700));
    vec4 c = texture(tex0, vTexCoord);
    vec3 rgb = c.rgb;
    if (n.r > 1.0 - 0.6 * val) {
        vec3 blockColour = texture(tex0, (vec2(block) + 0.5) / blocks).rgb;
        rgb = floor(mix(c.rgb, blockColour, 0.8) * 5.0 + 0.5) / 5.0;
    }
    float bar = step(1.0 - 0.08 * val, noiseAt(ivec2(3, int(vTexCoord.y * 300.0) + 900)).g);
    rgb = mix(rgb, vec3(noiseAt(ivec2(vTexCoord * u.size) / 3).rgb), bar * 0.7);
    fragColor = vec4(rgb, c.a);
}
