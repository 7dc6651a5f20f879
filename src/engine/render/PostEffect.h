#pragma once
// Full-screen effects a camera runs after drawing its scene, each a component on the
// camera's object that can be enabled and disabled:
//   BloomAndFlares                  bright areas blurred and added back, with mirrored flare ghosts
//   VignetteAndChromaticAberration  darkened corners, colour channels shifted apart towards them
//   ContrastEnhance                 local contrast raised by unsharp masking
//   Fxaa                            edge anti-aliasing
// Scene-file fields are the public fields of each, by name.

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/render/RenderSystem.h"

namespace engine {

class PostEffect : public Component {
 public:
  // Reads `source`, writes all of `destination` (same size).
  virtual void Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) = 0;
};

class BloomAndFlares : public PostEffect {
 public:
  float bloomIntensity = 0.6f;
  float bloomThreshold = 0.6f;
  float flareIntensity = 0.3f;
  void Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) override;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

class VignetteAndChromaticAberration : public PostEffect {
 public:
  float intensity = 0.4f;
  float chromaticAberration = 2.0f;  // pixels of shift at the corners
  void Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) override;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

class ContrastEnhance : public PostEffect {
 public:
  float intensity = 0.5f;
  float threshold = 0;
  void Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) override;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

inline const ComponentFields kBloomAndFlaresFields(
    Field("bloomIntensity", &BloomAndFlares::bloomIntensity, FieldUse::Scene),
    Field("bloomThreshold", &BloomAndFlares::bloomThreshold, FieldUse::Scene),
    Field("flareIntensity", &BloomAndFlares::flareIntensity, FieldUse::Scene));
inline const ComponentFields kVignetteFields(
    Field("intensity", &VignetteAndChromaticAberration::intensity, FieldUse::Scene),
    Field("chromaticAberration", &VignetteAndChromaticAberration::chromaticAberration, FieldUse::Scene));
inline const ComponentFields kContrastEnhanceFields(Field("intensity", &ContrastEnhance::intensity,
                                                          FieldUse::Scene),
                                                    Field("threshold", &ContrastEnhance::threshold,
                                                          FieldUse::Scene));

class Fxaa : public PostEffect {
 public:
  void Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) override;
};

}  // namespace engine
