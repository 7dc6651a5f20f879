// GLSL 330 core sources of the surface shaders and the full-screen passes.

#include "engine/render/Shaders.h"

#include "engine/render/Gl.h"

#include <memory>
#include <stdexcept>

namespace engine {
namespace {

// The mat3 drops the model matrix's translation, so moving an object does not turn its normals.
// vViewDistance is the straight distance to the camera rather than depth along its axis, so fog on
// a point does not change when the camera only turns.
const char* kSurfaceVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
out vec3 vWorldPos;
out vec3 vNormal;
out float vViewDistance;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorldPos = world.xyz;
  vNormal = normalize(mat3(uModel) * aNormal);
  vViewDistance = length(world.xyz - uCameraPos);
  gl_Position = uViewProj * world;
}
)";

// Shared by every surface fragment shader: the light, the fog and the output.
const char* kSurfaceCommon = R"(#version 330 core
in vec3 vWorldPos;
in vec3 vNormal;
in float vViewDistance;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform int uFogOn;
out vec4 fragColor;
float Lambert() { return max(dot(normalize(vNormal), -normalize(uLightDir)), 0.0); }
vec3 Fog(vec3 c) {
  if (uFogOn == 0) return c;
  float f = clamp((vViewDistance - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  return mix(c, uFogColor, f);
}
)";

// A face turned straight to the light gets uAmbient plus the full uLightColor, one at 60 degrees
// gets half of uLightColor, and one turned away gets uAmbient alone. Fog changes only the colour;
// alpha passes through.
const char* kStandard = R"(
uniform vec4 _Color;
void main() {
  vec3 lit = _Color.rgb * (uAmbient + uLightColor * Lambert());
  fragColor = vec4(Fog(lit), _Color.a);
}
)";

// Lambert only picks the band: below 0.45 is pure _SColor, above 0.55 pure _HColor, with a short
// smooth step between so that the border is not jagged. The light itself is added at full
// strength, so the shadow side is darkened by _SColor alone; its default of 0.5 halves the colour.
const char* kToon = R"(
uniform vec4 _Color;
uniform vec4 _HColor;
uniform vec4 _SColor;
void main() {
  float band = smoothstep(0.45, 0.55, Lambert());
  vec3 lit = _Color.rgb * mix(_SColor.rgb, _HColor.rgb, band) * (uAmbient + uLightColor);
  fragColor = vec4(Fog(lit), _Color.a);
}
)";

// Fragments are either dropped or written with alpha 1, so this shader needs no blending and stays
// among the opaque ones. An alpha of exactly 0.5 is kept. As _Color is a uniform, the test gives
// the same answer for the whole draw.
const char* kUnlitAlphaTest = R"(
uniform vec4 _Color;
void main() {
  if (_Color.a < 0.5) discard;
  fragColor = vec4(Fog(_Color.rgb), 1.0);
}
)";

// Uses none of the shared light and fog uniforms, so the compiler may drop them; Uniform then
// gives -1 and setting them does nothing.
const char* kUnlitTransparentNoFog = R"(
uniform vec4 _Color;
void main() { fragColor = _Color; }
)";

// Serves both particle shaders. Whether the result is alpha-blended or added is not decided here
// but by the additive flag in the surfaceShaders table.
const char* kUnlitTint = R"(
uniform vec4 _TintColor;
void main() { fragColor = _TintColor; }
)";

// The blend reaches _Color2Fade to either side of the level: with level 0 and fade 1, world height
// -1 gives _Color1, 0 an even mix and 1 gives _Color2. The lower bound on fade keeps the two
// smoothstep edges apart, because GLSL leaves equal edges undefined.
const char* kVegetation = R"(
uniform vec4 _Color1;
uniform vec4 _Color2;
uniform float _Color2Level;
uniform float _Color2Fade;
void main() {
  float fade = max(_Color2Fade, 0.001);
  float t = smoothstep(_Color2Level - fade, _Color2Level + fade, vWorldPos.y);
  vec3 base = mix(_Color1.rgb, _Color2.rgb, t);
  vec3 lit = base * (uAmbient + uLightColor * Lambert());
  fragColor = vec4(Fog(lit), 1.0);
}
)";

// Makes one oversized triangle from the vertex number alone, without vertex attributes. Vertices
// 0, 1 and 2 give corners (0,0), (2,0) and (0,2), hence positions (-1,-1), (3,-1) and (-1,3). The
// part inside the screen covers it exactly, with vUv running from 0 to 1, and there is no diagonal
// seam as with two triangles.
const char* kPassVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = corner;
  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Sampling by vUv rather than by texel lets source and destination differ in size; the source's
// own filter does the scaling.
const char* kCopy = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSource;
out vec4 fragColor;
void main() { fragColor = texture(uSource, vUv); }
)";

// What lies above uThreshold in luma (all of it at 0), at a quarter of the size of uSource:
// four bilinear taps average the 4x4 block under each texel.
const char* kBright = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSource;
uniform float uThreshold;
out vec4 fragColor;
void main() {
  vec2 texel = 1.0 / vec2(textureSize(uSource, 0));
  vec3 c = 0.25 * (texture(uSource, vUv + vec2(-1.0, -1.0) * texel).rgb +
                   texture(uSource, vUv + vec2(1.0, -1.0) * texel).rgb +
                   texture(uSource, vUv + vec2(-1.0, 1.0) * texel).rgb +
                   texture(uSource, vUv + vec2(1.0, 1.0) * texel).rgb);
  float luma = dot(c, vec3(0.299, 0.587, 0.114));
  fragColor = vec4(c * max(luma - uThreshold, 0.0) / max(luma, 0.001), 1.0);
}
)";

// Nine-tap Gaussian along uDirection (in texels).
const char* kBlur = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uDirection;
out vec4 fragColor;
void main() {
  vec2 step = uDirection / vec2(textureSize(uSource, 0));
  float w[5] = float[](0.227027, 0.194595, 0.121622, 0.054054, 0.016216);
  vec3 c = texture(uSource, vUv).rgb * w[0];
  for (int i = 1; i < 5; ++i) {
    c += texture(uSource, vUv + step * float(i)).rgb * w[i];
    c += texture(uSource, vUv - step * float(i)).rgb * w[i];
  }
  fragColor = vec4(c, 1.0);
}
)";

// The light bloom adds, at the size of its blurred bright areas: the bloom itself and lens
// flares, ghosts of the bright areas mirrored through the centre of the image.
const char* kFlare = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uBloom;
uniform float uIntensity;
uniform float uFlareIntensity;
out vec4 fragColor;
void main() {
  vec2 mirrored = vec2(1.0) - vUv;
  vec2 toCentre = (vec2(0.5) - mirrored) * 0.4;
  vec3 flare = vec3(0.0);
  for (int i = 0; i < 4; ++i) flare += texture(uBloom, fract(mirrored + toCentre * float(i))).rgb;
  fragColor = vec4(texture(uBloom, vUv).rgb * uIntensity + flare * 0.25 * uFlareIntensity, 1.0);
}
)";

// The post effects' full-size work, each step compiled in by its #define: edge anti-aliasing
// of uSource (the FXAA idea at its simplest quality: luma edge detection, then a blend along
// the edge), the bloom's light added, colour channels shifted apart towards the corners and
// the corners darkened, then local contrast raised by unsharp masking against a blurred copy
// where it exceeds uContrastThreshold. With other steps on, FXAA runs as a pass of its own.
const char* kPostEffects = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform sampler2D uBloom;
uniform sampler2D uBlurred;
uniform float uVignette;
uniform float uChromaticAberration;
uniform float uContrastIntensity;
uniform float uContrastThreshold;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// Reads at texel centres skip the filtering.
vec3 Texel(ivec2 at) { return texelFetch(uSource, clamp(at, ivec2(0), textureSize(uSource, 0) - 1), 0).rgb; }
vec3 Fxaa(vec3 rgbM) {
  vec2 texel = 1.0 / vec2(textureSize(uSource, 0));
  ivec2 at = ivec2(gl_FragCoord.xy);
  float lNW = Luma(Texel(at + ivec2(-1, -1)));
  float lNE = Luma(Texel(at + ivec2(1, -1)));
  float lSW = Luma(Texel(at + ivec2(-1, 1)));
  float lSE = Luma(Texel(at + ivec2(1, 1)));
  float lM = Luma(rgbM);
  float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
  float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
  if (lMax - lMin < max(0.0312, lMax * 0.125)) return rgbM;
  vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
  float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
  dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * texel;
  vec3 a = 0.5 * (texture(uSource, vUv + dir * (1.0 / 3.0 - 0.5)).rgb + texture(uSource, vUv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (texture(uSource, vUv - dir * 0.5).rgb + texture(uSource, vUv + dir * 0.5).rgb);
  float lB = Luma(b);
  return (lB < lMin || lB > lMax) ? a : b;
}
void main() {
  vec3 scene = Texel(ivec2(gl_FragCoord.xy));
  vec3 c = scene;
#ifdef FXAA
  c = Fxaa(scene);
#endif
  float v = 1.0;
#ifdef VIGNETTE
  vec2 fromCentre = vUv - vec2(0.5);
  vec2 shift = fromCentre * uChromaticAberration / vec2(textureSize(uSource, 0));
  c.r += texture(uSource, vUv - shift).r - scene.r;
  c.b += texture(uSource, vUv + shift).b - scene.b;
  v = clamp(1.0 - uVignette * dot(fromCentre, fromCentre) * 2.0, 0.0, 1.0);
#endif
#ifdef BLOOM
  c = min(c + texture(uBloom, vUv).rgb, 1.0);  // as stored between separate passes
#endif
  c *= v;
#ifdef CONTRAST
  vec3 d = (scene - texture(uBlurred, vUv).rgb) * v;
  c = clamp(c + sign(d) * max(abs(d) - uContrastThreshold, 0.0) * uContrastIntensity, 0.0, 1.0);
#endif
  fragColor = vec4(c, 1.0);
}
)";

// The values are given by position, here and in FloatProperty, so they must follow the field order
// of ShaderProperty: name, isColor, color, value.
ShaderProperty ColorProperty(std::string name, Color c) {
  return {std::move(name), true, c, 0};
}
ShaderProperty FloatProperty(std::string name, float v) {
  return {std::move(name), false, {}, v};
}

// Built on the first call and never changed, so references into it stay valid. The trailing flags
// are transparent and additive, and an omitted additive is false. Property names must match the
// uniforms in the GLSL above, and a new entry also needs a branch in FragmentBody.
const std::vector<SurfaceShader>& surfaceShaders() {
  static const std::vector<SurfaceShader> shaders = {
      {"Standard", {ColorProperty("_Color", {1, 1, 1, 1})}, false},
      {"Toon",
       {ColorProperty("_Color", {1, 1, 1, 1}), ColorProperty("_HColor", {1, 1, 1, 1}),
        ColorProperty("_SColor", {0.5f, 0.5f, 0.5f, 1})},
       false},
      {"UnlitAlphaTest", {ColorProperty("_Color", {1, 1, 1, 1})}, false},
      {"UnlitTransparentNoFog", {ColorProperty("_Color", {1, 1, 1, 1})}, true},
      {"Vegetation",
       {ColorProperty("_Color1", {0.1f, 0.4f, 0.1f, 1}), ColorProperty("_Color2", {0.4f, 0.7f, 0.2f, 1}),
        FloatProperty("_Color2Level", 0), FloatProperty("_Color2Fade", 1)},
       false},
      {"ParticlesAlpha", {ColorProperty("_TintColor", {1, 1, 1, 1})}, true},
      {"ParticlesAdditive", {ColorProperty("_TintColor", {1, 1, 1, 1})}, true, true},
  };
  return shaders;
}

// The final return serves "Vegetation", but also any other name that has no branch. Surface passes
// only names that Describe has found in the table, so an unknown name throws before it gets here.
const char* FragmentBody(std::string_view name) {
  if (name == "Standard") return kStandard;
  if (name == "Toon") return kToon;
  if (name == "UnlitAlphaTest") return kUnlitAlphaTest;
  if (name == "UnlitTransparentNoFog") return kUnlitTransparentNoFog;
  if (name == "ParticlesAlpha" || name == "ParticlesAdditive") return kUnlitTint;
  return kVegetation;
}

const char* PassSource(std::string_view name) {
  if (name == "copy") return kCopy;
  if (name == "bright") return kBright;
  if (name == "blur") return kBlur;
  if (name == "flare") return kFlare;
  throw std::invalid_argument("no pass " + std::string(name));
}

// One cache for three kinds of program, kept apart by key: surface shaders under their bare name,
// passes under "pass:" and post effects under "post:". The transparent comparator std::less<> lets
// Surface look up a string_view without building a string.
std::map<std::string, std::unique_ptr<ShaderProgram>, std::less<>>& programs() {
  static std::map<std::string, std::unique_ptr<ShaderProgram>, std::less<>> p;
  return p;
}

// The caller owns the returned shader object and must delete it. The null length array tells GL
// that the source is null-terminated.
GLuint Compile(const std::string& name, GLenum kind, const char* source) {
  GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled so that the text is terminated even if GL writes nothing; a longer log is cut to
    // fit.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    // Deleted before the throw, as the caller never receives the name.
    glDeleteShader(shader);
    throw std::runtime_error("shader " + name + " does not compile: " + log);
  }
  return shader;
}

}  // namespace

ShaderProgram::ShaderProgram(const std::string& name, const char* vertex, const char* fragment) {
  GLuint vs = Compile(name, GL_VERTEX_SHADER, vertex);
  GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragment);
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  // A shader attached to a program is only marked for deletion and goes when the program does, so
  // this leaves no separate objects to track.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(id_, sizeof log, nullptr, log);
    // The destructor does not run for an object whose constructor throws, so the program must be
    // deleted here.
    glDeleteProgram(id_);
    throw std::runtime_error("shader " + name + " does not link: " + log);
  }
}

ShaderProgram::~ShaderProgram() {
  glDeleteProgram(id_);
}

// Asks GL once per name and remembers the answer, including -1 for a uniform the program lacks.
// Caching works because a program is linked only once, in the constructor, so its locations do not
// change.
int ShaderProgram::Uniform(const std::string& name) {
  auto it = uniforms_.find(name);
  if (it == uniforms_.end()) it = uniforms_.emplace(name, glGetUniformLocation(id_, name.c_str())).first;
  return it->second;
}

void ShaderProgram::Use() const {
  glUseProgram(id_);
}

// For int and sampler uniforms, where a sampler's value is its texture unit. The argument's type
// chooses the overload: a float uniform needs 0.0f, as a plain 0 would land here and GL rejects an
// int call on a float uniform.
void ShaderProgram::Set(const std::string& name, int value) {
  glUniform1i(Uniform(name), value);
}

void ShaderProgram::Set(const std::string& name, float value) {
  glUniform1f(Uniform(name), value);
}

void ShaderProgram::Set(const std::string& name, float x, float y) {
  glUniform2f(Uniform(name), x, y);
}

// Sends four components, so it fits vec4 uniforms such as _Color. GL rejects it for vec3 ones such
// as uLightColor, which need a three-component call on the location from Uniform.
void ShaderProgram::Set(const std::string& name, Color color) {
  glUniform4f(Uniform(name), color.r, color.g, color.b, color.a);
}

// glm stores matrices by column, as GL expects, so no transpose is asked for.
void ShaderProgram::Set(const std::string& name, const glm::mat4& matrix) {
  glUniformMatrix4fv(Uniform(name), 1, GL_FALSE, &matrix[0][0]);
}

bool Shaders::Exists(std::string_view name) {
  for (const auto& s : surfaceShaders())
    if (s.name == name) return true;
  return false;
}

const std::vector<SurfaceShader>& Shaders::All() {
  return surfaceShaders();
}

// Throws for an unknown name, so code that cannot be sure of a name should ask Exists first. The
// match is exact, including case.
const SurfaceShader& Shaders::Describe(std::string_view name) {
  for (const auto& s : surfaceShaders())
    if (s.name == name) return s;
  throw std::invalid_argument("no shader " + std::string(name));
}

ShaderProgram& Shaders::Surface(std::string_view name) {
  auto& p = programs();
  auto it = p.find(name);
  if (it == p.end()) {
    // Describe rejects an unknown name before anything is compiled. The common part must come
    // first, because it holds the #version line that has to open the source; the bodies therefore
    // carry none.
    std::string fragment = std::string(kSurfaceCommon) + FragmentBody(Describe(name).name);
    // The program is built before it is inserted, so one that fails to compile throws and leaves
    // no entry, and the next call tries again.
    it = p.emplace(std::string(name),
                   std::make_unique<ShaderProgram>(std::string(name), kSurfaceVertex, fragment.c_str()))
             .first;
  }
  return *it->second;
}

ShaderProgram& Shaders::Pass(std::string_view name) {
  // The prefix keeps a pass from sharing an entry with a surface shader of the same name, and also
  // shows up in compile errors.
  std::string key = "pass:" + std::string(name);
  auto& p = programs();
  auto it = p.find(key);
  if (it == p.end())
    it = p.emplace(key, std::make_unique<ShaderProgram>(key, kPassVertex, PassSource(name))).first;
  return *it->second;
}

ShaderProgram& Shaders::PostEffects(std::string_view defines) {
  // The exact text is the key, so the same effects listed in another order compile a second
  // program. Callers should keep to one order.
  std::string key = "post:" + std::string(defines);
  auto& p = programs();
  auto it = p.find(key);
  if (it == p.end()) {
    // The defines must follow #version, which has to come first, and precede the #ifdef blocks
    // they switch on. With no defines, the program just copies uSource with alpha 1.
    std::string fragment = "#version 330 core\n" + std::string(defines) + kPostEffects;
    it = p.emplace(key, std::make_unique<ShaderProgram>(key, kPassVertex, fragment.c_str())).first;
  }
  return *it->second;
}

}  // namespace engine
