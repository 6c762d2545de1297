// Linear light: the blurred image (texture 1) blended over the image with the linear-light
// mode (base + 2 blend - 1), a glowing, contrasty soft focus; val mixes it in. The blur is at
// its working size, of which the image spans the part blurCoverage (see usm.frag).

uniform sampler2D tex1;

void main() {
    vec4 c = texelFetch(tex0, ivec2(vTexCoord * u.size), 0);
    vec3 blend = texture(tex1, vTexCoord * blurCoverage).rgb;
    vec3 light = clamp(c.rgb + 2.0 * blend - 1.0, 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, light, val), c.a);
}
