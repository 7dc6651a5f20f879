#pragma once
// The surface shaders materials name, and the GLSL programs behind them and behind the
// full-screen passes. Programs are compiled on first use with the GL context current.
//
// Surface shaders and their properties (defaults in brackets):
//   Standard               _Color (white): lit by the directional light, fogged
//   Toon                   _Color (white), _HColor (white), _SColor (grey): two-band lighting
//                          between the shadow and highlight colours, fogged
//   UnlitAlphaTest         _Color (white): unlit, fragments with alpha below 0.5 dropped, fogged
//   UnlitTransparentNoFog  _Color (white): unlit, alpha-blended, drawn after opaque ones, no fog
//   Vegetation             _Color1, _Color2 (greens), _Color2Level (0), _Color2Fade (1): a
//                          height gradient from _Color1 to _Color2 around world height
//                          _Color2Level, over _Color2Fade units; lit and fogged
//   ParticlesAlpha         _TintColor (white): unlit, alpha-blended, no fog; for particle systems
//   ParticlesAdditive      _TintColor (white): the same, added to what is behind it

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/Math.h"

namespace engine {

class ShaderProgram {
 public:
  ShaderProgram(const std::string& name, const char* vertex, const char* fragment);
  ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  void Use() const;
  // -1 for a uniform the program does not use.
  int Uniform(const std::string& name);
  // Set a uniform of the program in use; a uniform it does not use is left alone.
  void Set(const std::string& name, int value);
  void Set(const std::string& name, float value);
  void Set(const std::string& name, float x, float y);
  void Set(const std::string& name, Color color);
  void Set(const std::string& name, const glm::mat4& matrix);

 private:
  unsigned id_ = 0;
  std::map<std::string, int> uniforms_;
};

struct ShaderProperty {
  std::string name;
  bool isColor = true;
  Color color;
  float value = 0;
};

struct SurfaceShader {
  std::string name;
  std::vector<ShaderProperty> properties;
  bool transparent = false;
  bool additive = false;  // blended by adding, when transparent
};

class Shaders {
 public:
  static bool Exists(std::string_view name);
  static const std::vector<SurfaceShader>& All();
  static const SurfaceShader& Describe(std::string_view name);
  // Throws std::runtime_error with the compiler's log for a program that does not build.
  static ShaderProgram& Surface(std::string_view name);
  // Full-screen passes: "copy", "bright", "blur", "flare".
  static ShaderProgram& Pass(std::string_view name);
  // The post effects' one full-size pass with the effects that `defines` name ("#define FXAA\n"
  // and BLOOM, VIGNETTE, CONTRAST).
  static ShaderProgram& PostEffects(std::string_view defines);
};

}  // namespace engine
