// A frame of 1,000 mesh renderers, each with its own property block, through the renderer,
// against its floor: a plain GL loop drawing the same meshes with the same program and the
// same uniforms, with nothing of the scene in between. Both end with glFinish.

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

constexpr int kRenderers = 1000;
constexpr int kSize = 320;

struct Scene {
  std::shared_ptr<RenderTexture> target = std::make_shared<RenderTexture>(kSize, kSize, 16);
  std::shared_ptr<Mesh> mesh = Mesh::Cube();
  std::shared_ptr<Material> material = std::make_shared<Material>("bench", "Toon");
  Camera* camera = nullptr;

  Scene() {
    World::Get().Reset();
    auto eye = SceneObject::Create("camera");
    eye->transform().SetPosition({0, 0, -60});
    camera = eye->AddComponent<Camera>();
    camera->targetTexture = target;
    for (int i = 0; i < kRenderers; ++i) {
      auto object = SceneObject::Create("cube");
      object->transform().SetPosition({static_cast<float>(i % 40 - 20), static_cast<float>(i / 40 - 12), 0});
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
  Scene scene;
  for (auto _ : state) {
    scene.camera->Render();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMillisecond);

void BM_PlainGlLoop(benchmark::State& state) {
  if (!GlContext::Acquire()) return state.SkipWithError("no GL");
  Scene scene;
  ShaderProgram& program = Shaders::Surface("Toon");
  glm::mat4 viewProj = scene.camera->ProjectionMatrix() * scene.camera->ViewMatrix();
  std::vector<glm::mat4> models;
  std::vector<glm::vec4> colors;
  for (int i = 0; i < kRenderers; ++i) {
    models.push_back(
        glm::translate(glm::mat4(1), {static_cast<float>(i % 40 - 20), static_cast<float>(i / 40 - 12), 0}));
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
    for (int i = 0; i < kRenderers; ++i) {
      glUniformMatrix4fv(model, 1, GL_FALSE, glm::value_ptr(models[static_cast<size_t>(i)]));
      glUniform4fv(color, 1, glm::value_ptr(colors[static_cast<size_t>(i)]));
      glUniform4f(high, 1, 1, 1, 1);
      glUniform4f(shadow, 0.5f, 0.5f, 0.5f, 1);
      glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    }
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_PlainGlLoop)->Unit(benchmark::kMillisecond);

}  // namespace
