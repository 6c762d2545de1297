// Tearing glitch: random horizontal lines and thin bands tear sideways with their red and blue
// channels pulled apart, and a little static runs over the picture; val sets how much.

uniform sampler2D tex1;

vec4 noiseAt(ivec2 p) { return texelFetch(tex1, p % 1280, 0); }

void main() {
    ivec2 pixel = ivec2(vTexCoord * u.size);
    int band = int(vTexCoord.y * 160.0);
    vec4 n = noiseAt(ivec2(band * 11 + 7, band * 3 + 400));
    float torn = step(1.0 - 0.8 * val, n.r);
    float shift = torn * (n.g - 0.5) * 0.2 * val;
    float split = (0.004 + torn * 0.02) * val;
    vec2 uv = vec2(vTexCoord.x + shift, vTexCoord.y);
    float red = texture(tex0, vec2(fract(uv.x + split), uv.y)).r;
    vec4 c = texture(tex0, vec2(fract(uv.x), uv.y));
    float blue = texture(tex0, vec2(fract(uv.x - split), uv.y)).b;
    float staticNoise = (noiseAt(pixel).b - 0.5) * 0.25 * val;
    fragColor = vec4(clamp(vec3(red, c.g, blue) + staticNoise, 0.0, 1.0), c.a);
}
