/*
 * Turns a camera's effects into full-screen passes in two stages. ApplyAll first has each effect's
 * Prepare draw what it needs at reduced size and note its textures and numbers in a
 * PostEffectPlan, then picks a shader variant from the plan and draws at full size. The plan holds
 * bare pointers to temporaries of the shared FullScreenPass, so these must stay taken until
 * ApplyAll returns. Configure and SceneKeys go through the same field tables, which keeps the keys
 * read and the keys listed in step.
 */
#include "engine/render/PostEffect.h"
#include "engine/Trace.h"
#include "engine/render/Gl.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// `source` averaged down to a quarter of its size, keeping what lies above `threshold` in luma.
RenderTexture& QuarterSized(FullScreenPass& pass, const RenderTexture& source, float threshold) {
  ShaderProgram& bright = Shaders::Pass("bright");
  // Integer division: 1920 x 1080 gives 480 x 270, while a source 3 pixels wide would give 0,
  // which the floor of 1 prevents.
  RenderTexture& quarter = pass.Temporary(std::max(1, source.Width() / 4), std::max(1, source.Height() / 4));
  pass.Begin(bright, quarter, {{"uSource", &source}});
  glUniform1f(bright.Uniform("uThreshold"), threshold);
  FullScreenPass::Run();
  return quarter;
}

// Two blur passes (horizontal, then vertical) of `source` into a new temporary; `spread` is the
// distance between taps in texels of `source`.
RenderTexture& Blurred(FullScreenPass& pass, const RenderTexture& source, float spread) {
  ShaderProgram& blur = Shaders::Pass("blur");
  // Both temporaries stay taken, so the second pass reads one texture while it writes another.
  RenderTexture& across = pass.Temporary(source.Width(), source.Height());
  pass.Begin(blur, across, {{"uSource", &source}});
  glUniform2f(blur.Uniform("uDirection"), spread, 0);
  FullScreenPass::Run();
  RenderTexture& down = pass.Temporary(source.Width(), source.Height());
  pass.Begin(blur, down, {{"uSource", &across}});
  glUniform2f(blur.Uniform("uDirection"), 0, spread);
  FullScreenPass::Run();
  return down;
}

}  // namespace

// The order of effects decides only the order of the Prepare calls. Two effects of the same kind
// write the same plan fields, so the later one wins.
void PostEffect::ApplyAll(FullScreenPass& pass, const std::vector<PostEffect*>& effects,
                          const RenderTexture& scene, RenderTexture& destination) {
  PostEffectPlan plan;
  for (PostEffect* effect : effects) effect->Prepare(pass, scene, plan);
  TraceSpan span("post effects pass");
  std::string defines;
  // The defines are appended in a fixed order, so a given set of effects yields the same string
  // however the components are ordered.
  if (plan.bloom) defines += "#define BLOOM\n";
  if (plan.vignette) defines += "#define VIGNETTE\n";
  if (plan.blurred) defines += "#define CONTRAST\n";
  // Anti-aliasing needs its neighbours finished: after the colour steps it is a pass of its own.
  bool separateFxaa = plan.fxaa && !defines.empty();
  if (plan.fxaa && !separateFxaa) defines = "#define FXAA\n";
  // With bloom and anti-aliasing on, the colour steps go to a temporary and the second pass reads
  // it into the destination. With only one of them on, the first pass writes the destination
  // directly.
  RenderTexture& coloured = separateFxaa ? pass.Temporary(scene.Width(), scene.Height()) : destination;
  ShaderProgram& program = Shaders::PostEffects(defines);
  // Unused samplers still need a texture bound: the scene stands in.
  pass.Begin(program, coloured,
             {{"uSource", &scene},
              {"uBloom", plan.bloom ? plan.bloom : &scene},
              {"uBlurred", plan.blurred ? plan.blurred : &scene}});
  // Values are set whatever the variant; GL ignores a uniform whose location is -1.
  glUniform1f(program.Uniform("uVignette"), plan.vignetteIntensity);
  glUniform1f(program.Uniform("uChromaticAberration"), plan.chromaticAberration);
  glUniform1f(program.Uniform("uContrastIntensity"), plan.contrastIntensity);
  glUniform1f(program.Uniform("uContrastThreshold"), plan.contrastThreshold);
  FullScreenPass::Run();
  if (!separateFxaa) return;
  ShaderProgram& fxaa = Shaders::PostEffects("#define FXAA\n");
  pass.Begin(fxaa, destination, {{"uSource", &coloured}, {"uBloom", &coloured}, {"uBlurred", &coloured}});
  FullScreenPass::Run();
}

// The blurs' taps keep their distance on screen: 3 pixels for the bloom, 2 for the contrast.
void BloomAndFlares::Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) {
  TraceSpan span("post BloomAndFlares");
  // The blur runs on the quarter-sized image, where 0.75 texels span 0.75 x 4 = 3 pixels of the
  // scene.
  RenderTexture& bloom = Blurred(pass, QuarterSized(pass, scene, bloomThreshold), 0.75f);
  // A further temporary, because the flare shader samples the blurred one while drawing.
  RenderTexture& light = pass.Temporary(bloom.Width(), bloom.Height());
  ShaderProgram& flare = Shaders::Pass("flare");
  pass.Begin(flare, light, {{"uBloom", &bloom}});
  glUniform1f(flare.Uniform("uIntensity"), bloomIntensity);
  glUniform1f(flare.Uniform("uFlareIntensity"), flareIntensity);
  FullScreenPass::Run();
  // The pool owns the texture, so the pointer outlives this call.
  plan.bloom = &light;
}

void BloomAndFlares::Configure(const nlohmann::json& f) {
  kBloomAndFlaresFields.Read(f, *this);
}

std::vector<std::string> BloomAndFlares::SceneKeys() {
  return kBloomAndFlaresFields.Keys();
}

// Needs no pass of its own: it only hands its numbers to the final one.
void VignetteAndChromaticAberration::Prepare(FullScreenPass&, const RenderTexture&, PostEffectPlan& plan) {
  plan.vignette = true;
  plan.vignetteIntensity = intensity;
  plan.chromaticAberration = chromaticAberration;
}

void VignetteAndChromaticAberration::Configure(const nlohmann::json& f) {
  kVignetteFields.Read(f, *this);
}

std::vector<std::string> VignetteAndChromaticAberration::SceneKeys() {
  return kVignetteFields.Keys();
}

void ContrastEnhance::Prepare(FullScreenPass& pass, const RenderTexture& scene, PostEffectPlan& plan) {
  TraceSpan span("post ContrastEnhance");
  // A threshold of 0 is passed because the contrast step wants the scene itself, not just its
  // bright areas; 0.5 texels at quarter size are 2 pixels.
  plan.blurred = &Blurred(pass, QuarterSized(pass, scene, 0), 0.5f);
  plan.contrastIntensity = intensity;
  plan.contrastThreshold = threshold;
}

void ContrastEnhance::Configure(const nlohmann::json& f) {
  kContrastEnhanceFields.Read(f, *this);
}

std::vector<std::string> ContrastEnhance::SceneKeys() {
  return kContrastEnhanceFields.Keys();
}

// Only raises the flag; ApplyAll decides whether this shares the single pass or follows it.
void Fxaa::Prepare(FullScreenPass&, const RenderTexture&, PostEffectPlan& plan) {
  plan.fxaa = true;
}

}  // namespace engine
