// Sliced glitch, vertical: the image cut into columns of random width; a random share of them
// (growing with val) slides up or down and takes on a colour cast.

uniform sampler2D tex1;

vec4 noiseAt(int x, int y) { return texelFetch(tex1, ivec2(x % 1280, y % 1280), 0); }

void main() {
    int column = int(vTexCoord.x * 64.0);
    vec4 n = noiseAt(column * 17 + 3, column * 5 + 29);
    float moved = step(1.0 - 0.6 * val, n.r);
    float shift = moved * (n.g - 0.5) * 0.4 * val;
    vec4 c = texture(tex0, vec2(vTexCoord.x, fract(vTexCoord.y + shift)));
    vec3 tint = mix(vec3(1.0), vec3(0.6, 1.1, 1.3) * (0.8 + 0.4 * n.b), moved * 0.5);
    fragColor = vec4(clamp(c.rgb * tint, 0.0, 1.0), c.a);
}
