// Linear light: the blurred image (texture 1) blended over the image with the linear-light
// mode (base + 2 blend - 1), a glowing, contrasty soft focus; val mixes it in.

uniform sampler2D tex1;

void main() {
    vec4 c = texture(tex0, vTexCoord);
    vec3 blend = texture(tex1, vTexCoord).rgb;
    vec3 light = clamp(c.rgb + 2.0 * blend - 1.0, 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, light, val), c.a);
}
