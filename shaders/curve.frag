// Tone-curve look: saturation by the look's strength about the Rec. 709 grey, then the red,
// green and blue curves (rows 0, 1, 2 of the 256 x 3 table), mixed with the original by val.
// The saturation step uses the thumbnails' fixed-point arithmetic, so that the preview and the
// thumbnails of a look agree.

uniform sampler2D tex1;

// Rounded to the nearest integer, halves away from zero.
int roundAway(float x) { return int(sign(x) * floor(abs(x) + 0.5)); }

int saturated(ivec3 rgb, vec3 weights) {
    ivec3 w = ivec3(roundAway(weights.r * 1024.0), roundAway(weights.g * 1024.0), roundAway(weights.b * 1024.0));
    int d = w.r * rgb.r + w.g * rgb.g + w.b * rgb.b;
    return d < 0 ? 0 : (d < 262144 ? d / 1024 : 255);
}

vec4 curveColor(vec4 c, vec2 uv) {
    ivec3 rgb = ivec3(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5);
    if (strength != 1.0) {
        float s = strength;
        float a = 1.0 - s;
        rgb = ivec3(saturated(rgb, vec3(a * 0.2126 + s, a * 0.7152, a * 0.0722)),
                    saturated(rgb, vec3(a * 0.2126, a * 0.7152 + s, a * 0.0722)),
                    saturated(rgb, vec3(a * 0.2126, a * 0.7152, a * 0.0722 + s)));
    }
    vec3 curved = vec3(texelFetch(tex1, ivec2(rgb.r, 0), 0).r, texelFetch(tex1, ivec2(rgb.g, 1), 0).r,
                       texelFetch(tex1, ivec2(rgb.b, 2), 0).r);
    return vec4(mix(c.rgb, curved, val), c.a);
}

void main() { fragColor = curveColor(texture(tex0, vTexCoord), vTexCoord); }
