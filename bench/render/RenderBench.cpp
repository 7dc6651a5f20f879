// A frame of mesh renderers, each with its own property block, through the renderer, against
// its floor: a plain GL loop drawing the same meshes with the same program and the same
// uniforms, with nothing of the scene in between. The argument is the number of meshes.
//
// The post effects at 1280x720 against their floor, the same frame with no effect enabled:
// the example's chain (bloom, vignette, FXAA) and every effect (with contrast enhancement).
//
// Every run warms up first: the first frame compiles the shaders and makes the targets.
// All end with glFinish.

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/PostEffect.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

constexpr double kWarmUpSeconds = 1.0;

Vector3 PlaceOf(int i) {
  return {static_cast<float>(i % 40 - 20), static_cast<float>(i / 40 % 25 - 12),
          static_cast<float>(i / 1000)};
}

struct Scene {
  std::shared_ptr<RenderTexture> target;
  std::shared_ptr<Mesh> mesh = Mesh::Cube();
  std::shared_ptr<Material> material = std::make_shared<Material>("bench", "Toon");
  Camera* camera = nullptr;
  int renderers;

  Scene(int count, int width, int height)
      : target(std::make_shared<RenderTexture>(width, height, 16)), renderers(count) {
    World::Get().Reset();
    auto eye = SceneObject::Create("camera");
    eye->transform().SetPosition({0, 0, -60});
    camera = eye->AddComponent<Camera>();
    camera->targetTexture = target;
    for (int i = 0; i < count; ++i) {
      auto object = SceneObject::Create("cube");
      object->transform().SetPosition(PlaceOf(i));
      auto* renderer = object->AddComponent<MeshRenderer>();
      renderer->mesh = mesh;
      renderer->sharedMaterials = {material};
      PropertyBlock block;
      block.SetColor("_Color", {static_cast<float>(i % 7) / 7, 0.5f, 0.5f, 1});
      renderer->SetPropertyBlock(&block);
    }
  }
  ~Scene() {
    World::Get().Reset();
    RenderSystem::Reset();
  }
};

void BM_RendererFrame(benchmark::State& state) {
  if (!GlContext::Acquire()) return state.SkipWithError("no GL");
  Scene scene(static_cast<int>(state.range(0)), 320, 320);
  for (auto _ : state) {
    scene.camera->Render();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * scene.renderers);
}
BENCHMARK(BM_RendererFrame)
    ->Arg(47)
    ->Arg(470)
    ->Arg(4700)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMillisecond);

void BM_PlainGlLoop(benchmark::State& state) {
  if (!GlContext::Acquire()) return state.SkipWithError("no GL");
  Scene scene(static_cast<int>(state.range(0)), 320, 320);
  ShaderProgram& program = Shaders::Surface("Toon");
  glm::mat4 viewProj = scene.camera->ProjectionMatrix() * scene.camera->ViewMatrix();
  std::vector<glm::mat4> models;
  std::vector<glm::vec4> colors;
  for (int i = 0; i < scene.renderers; ++i) {
    Vector3 at = PlaceOf(i);
    models.push_back(glm::translate(glm::mat4(1), {at.x, at.y, at.z}));
    colors.push_back({static_cast<float>(i % 7) / 7, 0.5f, 0.5f, 1});
  }
  GLint model = program.Uniform("uModel"), color = program.Uniform("_Color"),
        high = program.Uniform("_HColor"), shadow = program.Uniform("_SColor");
  for (auto _ : state) {
    scene.target->BindForDrawing();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    program.Use();
    glUniformMatrix4fv(program.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
    GLsizei count = scene.mesh->Bind();
    for (size_t i = 0; i < models.size(); ++i) {
      glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(models[i]));
      glUniform4fv(color, 1, glm::value_ptr(colors[i]));
      glUniform4f(high, 1, 1, 1, 1);
      glUniform4f(shadow, 0.5f, 0.5f, 0.5f, 1);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * scene.renderers);
}
BENCHMARK(BM_PlainGlLoop)
    ->Arg(47)
    ->Arg(470)
    ->Arg(4700)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMillisecond);

enum Effects { kNone, kExample, kAll };

// 470 meshes at 1280x720 with the example camera's effects, in the example's order.
void BM_PostEffectsFrame(benchmark::State& state) {
  if (!GlContext::Acquire()) return state.SkipWithError("no GL");
  Scene scene(470, 1280, 720);
  SceneObject& eye = scene.camera->Object();
  auto* bloom = eye.AddComponent<BloomAndFlares>();
  bloom->bloomThreshold = 0.8f;
  bloom->bloomIntensity = 0.4f;
  bloom->flareIntensity = 0.15f;
  auto* vignette = eye.AddComponent<VignetteAndChromaticAberration>();
  vignette->intensity = 0.35f;
  vignette->chromaticAberration = 1.5f;
  auto* contrast = eye.AddComponent<ContrastEnhance>();
  contrast->intensity = 0.4f;
  auto* fxaa = eye.AddComponent<Fxaa>();
  auto effects = static_cast<Effects>(state.range(0));
  for (PostEffect* effect : std::initializer_list<PostEffect*>{bloom, vignette, fxaa})
    effect->SetEnabled(effects != kNone);
  contrast->SetEnabled(effects == kAll);
  for (auto _ : state) {
    scene.camera->Render();
    glFinish();
  }
  state.SetLabel(effects == kNone      ? "no effects (floor)"
                 : effects == kExample ? "example's effects"
                                       : "every effect");
}
BENCHMARK(BM_PostEffectsFrame)
    ->Arg(kNone)
    ->Arg(kExample)
    ->Arg(kAll)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->Unit(benchmark::kMillisecond);

}  // namespace
