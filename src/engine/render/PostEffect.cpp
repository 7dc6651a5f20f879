#include "engine/render/PostEffect.h"
#include "engine/Trace.h"
#include "engine/render/Gl.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// Two blur passes (horizontal, then vertical) of `source` into a new temporary.
RenderTexture& Blurred(FullScreenPass& pass, const RenderTexture& source, float spread) {
  ShaderProgram& blur = Shaders::Pass("blur");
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

void BloomAndFlares::Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) {
  TraceSpan span("post BloomAndFlares");
  int w = std::max(1, source.Width() / 2), h = std::max(1, source.Height() / 2);
  RenderTexture& bright = pass.Temporary(w, h);
  ShaderProgram& brightPass = Shaders::Pass("bright");
  pass.Begin(brightPass, bright, {{"uSource", &source}});
  glUniform1f(brightPass.Uniform("uThreshold"), bloomThreshold);
  FullScreenPass::Run();
  RenderTexture& bloom = Blurred(pass, bright, 1.5f);
  ShaderProgram& composite = Shaders::Pass("bloomComposite");
  pass.Begin(composite, destination, {{"uSource", &source}, {"uBloom", &bloom}});
  glUniform1f(composite.Uniform("uIntensity"), bloomIntensity);
  glUniform1f(composite.Uniform("uFlareIntensity"), flareIntensity);
  FullScreenPass::Run();
}

void BloomAndFlares::Configure(const nlohmann::json& f) {
  kBloomAndFlaresFields.Read(f, *this);
}

std::vector<std::string> BloomAndFlares::SceneKeys() {
  return kBloomAndFlaresFields.Keys();
}

void VignetteAndChromaticAberration::Apply(FullScreenPass& pass, const RenderTexture& source,
                                           RenderTexture& destination) {
  TraceSpan span("post VignetteAndChromaticAberration");
  ShaderProgram& program = Shaders::Pass("vignette");
  pass.Begin(program, destination, {{"uSource", &source}});
  glUniform1f(program.Uniform("uIntensity"), intensity);
  glUniform1f(program.Uniform("uChromaticAberration"), chromaticAberration);
  FullScreenPass::Run();
}

void VignetteAndChromaticAberration::Configure(const nlohmann::json& f) {
  kVignetteFields.Read(f, *this);
}

std::vector<std::string> VignetteAndChromaticAberration::SceneKeys() {
  return kVignetteFields.Keys();
}

void ContrastEnhance::Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) {
  TraceSpan span("post ContrastEnhance");
  RenderTexture& blurred = Blurred(pass, source, 2.0f);
  ShaderProgram& program = Shaders::Pass("contrast");
  pass.Begin(program, destination, {{"uSource", &source}, {"uBlurred", &blurred}});
  glUniform1f(program.Uniform("uIntensity"), intensity);
  glUniform1f(program.Uniform("uThreshold"), threshold);
  FullScreenPass::Run();
}

void ContrastEnhance::Configure(const nlohmann::json& f) {
  kContrastEnhanceFields.Read(f, *this);
}

std::vector<std::string> ContrastEnhance::SceneKeys() {
  return kContrastEnhanceFields.Keys();
}

void Fxaa::Apply(FullScreenPass& pass, const RenderTexture& source, RenderTexture& destination) {
  TraceSpan span("post Fxaa");
  pass.Begin(Shaders::Pass("fxaa"), destination, {{"uSource", &source}});
  FullScreenPass::Run();
}

}  // namespace engine
