// Coarse colour grain: clumped noise (two-pixel grains, a channel each) over a slightly faded,
// desaturated image, like fast colour film; amount val.

uniform sampler2D tex1;

vec4 grain2Color(vec4 c, vec2 uv) {
    ivec2 pixel = ivec2(uv * u.size);
    ivec2 grain = pixel / 2;
    vec3 n = (texelFetch(tex1, grain % 1280, 0).rgb + texelFetch(tex1, (pixel + 640) % 1280, 0).rgb) * 0.5 - 0.5;
    vec3 faded = mix(vec3(zrLuma(c.rgb)), c.rgb, 1.0 - 0.3 * val) * (1.0 - 0.12 * val) + 0.06 * val;
    return vec4(clamp(faded + n * 0.5 * val, 0.0, 1.0), c.a);
}

void main() { fragColor = grain2Color(texture(tex0, vTexCoord), vTexCoord); }
