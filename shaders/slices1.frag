// Sliced glitch: the image cut into horizontal bands of random height; a random share of them
// (growing with val) slides sideways by a random amount, with a touch of colour fringe.

uniform sampler2D tex1;

vec4 noiseAt(int x, int y) { return texelFetch(tex1, ivec2(x % 1280, y % 1280), 0); }

void main() {
    float row = vTexCoord.y * 48.0;
    int band = int(row);
    vec4 n = noiseAt(band * 7 + 11, band * 13 + 5);
    float moved = step(1.0 - 0.9 * val, n.r);
    float shift = moved * (n.g - 0.5) * 0.25 * val;
    vec2 uv = vec2(fract(vTexCoord.x + shift), vTexCoord.y);
    vec4 c = texture(tex0, uv);
    float fringe = moved * 0.006 * val;
    c.r = texture(tex0, vec2(fract(uv.x + fringe), uv.y)).r;
    fragColor = c;
}
