#pragma once
// Full-screen effects a camera runs after drawing its scene, each a component on the
// camera's object that can be enabled and disabled:
//   BloomAndFlares                  bright areas blurred and added back, with mirrored flare ghosts
//   VignetteAndChromaticAberration  darkened corners, colour channels shifted apart towards them
//   ContrastEnhance                 local contrast raised by unsharp masking
//   Fxaa                            edge anti-aliasing
// Scene-file fields are the public fields of each, by name.
//
// The blurs run at a quarter of the size, and the full-size colour steps of the enabled
// effects are folded into one pass, in a fixed order whatever the components' order: the
// bloom added, the vignette with its colour shift, then the contrast. Anti-aliasing comes
// last, in a pass of its own when another effect is on (it reads finished neighbours).

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/render/RenderSystem.h"

namespace engine {

// What the enabled effects ask of the final pass.
struct PostEffectPlan {
  bool fxaa = false;
  const RenderTexture* bloom = nullptr;    // the light to add, at a quarter of the size
  const RenderTexture* blurred = nullptr;  // the scene blurred, at a quarter of the size
  bool vignette = false;
  float vignetteIntensity = 0, chromaticAberration = 0, contrastIntensity = 0, contrastThreshold = 0;
};

class PostEffect : public Component {
 public:
  // Runs the passes this effect needs at reduced size from `scene` and adds its part of the
  // final pass to `plan`.
  virtual void Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) = 0;
  // Runs `effects` over `scene` into all of `destination` (same size).
  static void ApplyAll(FullScreenPass& pass, const std::vector<PostEffect*>& effects,
                       const RenderTexture& scene, RenderTexture& destination);
};

class BloomAndFlares : public PostEffect {
 public:
  float bloomIntensity = 0.6f;
  float bloomThreshold = 0.6f;
  float flareIntensity = 0.3f;
  void Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) override;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

class VignetteAndChromaticAberration : public PostEffect {
 public:
  float intensity = 0.4f;
  float chromaticAberration = 2.0f;  // pixels of shift at the corners
  void Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) override;
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys();
};

class ContrastEnhance : public PostEffect {
 public:
  float intensity = 0.5f;
  float threshold = 0;
  void Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) override;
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
  void Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) override;
};

}  // namespace engine
