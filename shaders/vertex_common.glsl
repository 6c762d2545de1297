// Prepended to every vertex shader after common.glsl. The quad's vertices: position in
// normalised device coordinates with y up, texture coordinate with v = 0 at the image's top.
// The renderer flips y after the shader in off-screen passes, so shaders never deal with it.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 vTexCoord;
