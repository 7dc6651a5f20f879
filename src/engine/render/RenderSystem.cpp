/*
 * Draws the world through its cameras into an off-screen screen texture, which is then presented
 * to the window or captured to a PNG. RenderFrame sorts the active cameras and calls RenderCamera
 * for each, then lets the overlay draw on top. RenderCamera clears its rectangle, runs DrawScene
 * and, when the camera has post effects, draws to an intermediate target that PostEffect::ApplyAll
 * turns into the destination. Targets, pooled temporaries and registered callbacks live in one
 * shared State, whose GL objects Reset lets go. RegisterRenderComponents connects materials,
 * models, scene sections and components to the rest of the engine.
 */
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/ContentBundle.h"
#include "engine/GameFile.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/SystemInfo.h"
#include "engine/Texture2D.h"
#include "engine/Trace.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/PostEffect.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// What persists between frames. The render targets are made on demand and dropped by Reset; the
// overlay and the scene passes are registrations and survive it.
struct State {
  std::unique_ptr<RenderTexture> screen;
  std::unique_ptr<RenderTexture> sceneTarget;  // where a camera with post effects draws first
  FullScreenPass pass;
  GLuint emptyVertexArray = 0;
  RenderSystem::Overlay overlay;
  std::vector<RenderSystem::ScenePass> scenePasses;
};

State& state() {
  static State s;
  return s;
}

// Keeps the target while its size matches and replaces it otherwise, so a pointer or reference to
// the old one dangles after a size change.
RenderTexture& SizedTarget(std::unique_ptr<RenderTexture>& target, int width, int height) {
  if (!target || target->Width() != width || target->Height() != height)
    target = std::make_unique<RenderTexture>(width, height, 16);
  return *target;
}

RenderTexture& ScreenOfCurrentSize() {
  return SizedTarget(state().screen, Screen::width, Screen::height);
}

// One mesh drawn with one material. The pointers are borrowed from the world and are used only
// within a single DrawScene call.
struct Draw {
  Renderer* renderer;
  Material* material;
  glm::mat4 model;
};

glm::mat4 ModelMatrix(const Transform& t) {
  Vector3 p = t.Position(), s = t.LossyScale();
  Quaternion q = t.Rotation();
  // The product applies scale first, then rotation, then translation: with scale 2, no rotation
  // and position (5, 0, 0), the point (1, 0, 0) lands at (7, 0, 0). The glm quaternion constructor
  // takes w first.
  return glm::scale(
      glm::translate(glm::mat4(1), {p.x, p.y, p.z}) * glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)),
      {s.x, s.y, s.z});
}

// Sets the properties the shader declares, each from the last source that has it: the shader's
// default, then the material, then the renderer's block. A float of 1 by default, 2 in the
// material and 3 in the block is sent as 3. Since a value is sent even when nothing overrides it,
// nothing lingers from the previous draw with the same program.
void SetProperties(ShaderProgram& program, const SurfaceShader& shader, const Material& material,
                   const PropertyBlock* block) {
  for (const ShaderProperty& p : shader.properties) {
    GLint location = program.Uniform(p.name);
    // A negative location means the program has no such active uniform, so there is nothing to
    // set.
    if (location < 0) continue;
    if (p.isColor) {
      Color c = p.color;
      if (auto m = material.Values().FindColor(p.name)) c = *m;
      if (block)
        if (auto b = block->FindColor(p.name)) c = *b;
      glUniform4f(location, c.r, c.g, c.b, c.a);
    } else {
      float v = p.value;
      if (auto m = material.Values().FindFloat(p.name)) v = *m;
      if (block)
        if (auto b = block->FindFloat(p.name)) v = *b;
      glUniform1f(location, v);
    }
  }
}

// The initial values light a scene in which FindLight finds no enabled light.
struct Lighting {
  glm::vec3 direction{0.3f, -1.0f, 0.5f};
  glm::vec3 color{1, 1, 1};
};

// The first enabled light on an active object, in the world's order, lights the whole scene. The
// visit goes on after a match, so the flag keeps later lights from replacing it.
Lighting FindLight() {
  Lighting lighting;
  bool found = false;
  World::Get().ForEachObject([&](SceneObject& object) {
    if (found || !object.ActiveInHierarchy()) return;
    if (auto* light = object.GetComponent<Light>(); light && light->Enabled()) {
      // A light shines along its object's local +z axis.
      Vector3 d = object.transform().Rotation().Rotate({0, 0, 1});
      lighting.direction = {d.x, d.y, d.z};
      lighting.color = glm::vec3(light->color.r, light->color.g, light->color.b) * light->intensity;
      found = true;
    }
  });
  return lighting;
}

// Sorts the visible components into opaque draws, transparent draws and those claimed by scene
// passes, then draws the three groups in that order. The caller must have bound and cleared the
// target and set the viewport.
void DrawScene(Camera& camera) {
  std::vector<Draw> opaque, transparent;
  const std::vector<RenderSystem::ScenePass>& passes = state().scenePasses;
  // One list per scene pass, at the same index as the pass.
  std::vector<std::vector<Component*>> taken(passes.size());
  World::Get().ForEachObject([&](SceneObject& object) {
    // The mask has one bit per layer: an object on layer 3 is drawn only if the bit with value 8
    // is set.
    if (!object.ActiveInHierarchy() || !(camera.cullingMask & (1 << object.Layer()))) return;
    for (const auto& component : object.Components()) {
      // The first registered pass that takes a component gets it, and the component is then not
      // drawn as a Renderer. This comes before the enabled check below, so a pass has to judge for
      // itself which states it accepts.
      auto pass = std::find_if(passes.begin(), passes.end(),
                               [&](const RenderSystem::ScenePass& p) { return p.takes(*component); });
      if (pass != passes.end()) {
        taken[static_cast<size_t>(pass - passes.begin())].push_back(component.get());
        continue;
      }
      auto* renderer = dynamic_cast<Renderer*>(component.get());
      if (!renderer || !renderer->Enabled() || renderer->IsDestroyed() || !renderer->mesh) continue;
      glm::mat4 model = ModelMatrix(object.transform());
      // The whole mesh is drawn once for each material, so one renderer may appear in both lists.
      for (const auto& material : renderer->sharedMaterials) {
        if (!material) continue;
        bool isTransparent = Shaders::Describe(material->ShaderName()).transparent;
        (isTransparent ? transparent : opaque).push_back({renderer, material.get(), model});
      }
    }
  });
  // View first, then projection, as the matrices apply from right to left.
  glm::mat4 viewProj = camera.ProjectionMatrix() * camera.ViewMatrix();
  Vector3 eye = camera.transform().Position();
  Lighting light = FindLight();
  // Camera, light and fog values are the same for the whole call and a program keeps its uniforms,
  // so they are sent only when the program changes. The model matrix and the properties differ per
  // draw and are sent each time.
  ShaderProgram* current = nullptr;
  auto drawAll = [&](const std::vector<Draw>& draws) {
    for (const Draw& d : draws) {
      const SurfaceShader& shader = Shaders::Describe(d.material->ShaderName());
      // Additive shaders add to what is behind them, the others cover it by their alpha. Setting
      // this per draw lets both kinds mix in one list.
      if (shader.transparent) glBlendFunc(GL_SRC_ALPHA, shader.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      ShaderProgram& program = Shaders::Surface(shader.name);
      if (&program != current) {
        current = &program;
        program.Use();
        glUniformMatrix4fv(program.Uniform("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniform3f(program.Uniform("uCameraPos"), eye.x, eye.y, eye.z);
        glUniform3fv(program.Uniform("uLightDir"), 1, glm::value_ptr(light.direction));
        glUniform3fv(program.Uniform("uLightColor"), 1, glm::value_ptr(light.color));
        Color a = RenderSettings::ambientLight, f = RenderSettings::fogColor;
        glUniform3f(program.Uniform("uAmbient"), a.r, a.g, a.b);
        glUniform3f(program.Uniform("uFogColor"), f.r, f.g, f.b);
        glUniform2f(program.Uniform("uFogRange"), RenderSettings::fogStartDistance,
                    RenderSettings::fogEndDistance);
        glUniform1i(program.Uniform("uFogOn"), RenderSettings::fog ? 1 : 0);
      }
      glUniformMatrix4fv(program.Uniform("uModel"), 1, GL_FALSE, glm::value_ptr(d.model));
      SetProperties(program, shader, *d.material, d.renderer->AppliedBlock());
      d.renderer->mesh->Draw();
    }
  };
  // Sets the full state rather than relying on what came before: FullScreenPass::Begin, for one,
  // leaves depth testing off.
  glEnable(GL_DEPTH_TEST);
  // Equal depth passes, so a mesh's second material can draw over the surface its first one just
  // laid down.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  {
    TraceSpan span("opaque");
    drawAll(opaque);
  }
  TraceSpan transparentSpan("transparent");
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Transparent surfaces are still tested against the opaque depth but leave none of their own, so
  // they don't cut out what is drawn after them.
  glDepthMask(GL_FALSE);
  drawAll(transparent);
  // Scene passes start with blending on and depth writes off; a pass with nothing to draw is not
  // called.
  for (size_t i = 0; i < passes.size(); ++i)
    if (!taken[i].empty()) passes[i].draw(taken[i], camera);
  // glClear obeys the depth mask, so leaving it off would keep the next camera from clearing its
  // depth.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

}  // namespace

// The entries before used_ are taken, the rest are free. With used_ at 2 and a free match at index
// 4, the two entries swap, index 2 is returned and used_ becomes 3. Swapping moves only the owning
// pointers, so references handed out earlier stay valid, even when the vector grows.
RenderTexture& FullScreenPass::Temporary(int width, int height) {
  for (size_t i = used_; i < temporaries_.size(); ++i)
    if (temporaries_[i]->Width() == width && temporaries_[i]->Height() == height) {
      std::swap(temporaries_[i], temporaries_[used_]);
      return *temporaries_[used_++];
    }
  // The new entry goes to the end and is swapped to the boundary, which keeps the taken ones
  // together at the front.
  temporaries_.push_back(std::make_unique<RenderTexture>(width, height, 0));
  std::swap(temporaries_.back(), temporaries_[used_]);
  return *temporaries_[used_++];
}

// Readies everything but the effect's own uniforms, which the caller sets between Begin and Run
// while the program is in use. The destination must not be among the sources, as GL leaves reading
// a texture while drawing to it undefined.
void FullScreenPass::Begin(ShaderProgram& program, RenderTexture& destination,
                           std::initializer_list<std::pair<const char*, const RenderTexture*>> sources) {
  destination.BindForDrawing();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  program.Use();
  GLint unit = 0;
  for (const auto& [sampler, texture] : sources) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture->ColorTexture());
    // Sources take texture units 0, 1, 2 in list order, and the sampler is told the unit its
    // texture was just bound to.
    glUniform1i(program.Uniform(sampler), unit++);
  }
  // Back to unit 0, so that a later glBindTexture that selects no unit acts there.
  glActiveTexture(GL_TEXTURE0);
  // A core profile refuses to draw without a vertex array bound, even when no attributes are read.
  // One empty array is made on first use and shared.
  if (!state().emptyVertexArray) glGenVertexArrays(1, &state().emptyVertexArray);
  glBindVertexArray(state().emptyVertexArray);
}

void FullScreenPass::Run() {
  // Three vertices with no buffers behind them: the vertex shader has to produce the corners
  // itself.
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Copies the depth of a finished scene into a texture the camera keeps, allocating storage only on
// first use or when the size changes.
void RenderSystem::CopyDepth(Camera& camera, RenderTexture& from) {
  if (!camera.depthTexture_ || camera.depthTextureWidth_ != from.Width() ||
      camera.depthTextureHeight_ != from.Height()) {
    if (!camera.depthTexture_) glGenTextures(1, &camera.depthTexture_);
    glBindTexture(GL_TEXTURE_2D, camera.depthTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, from.Width(), from.Height(), 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_SHORT, nullptr);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    camera.depthTextureWidth_ = from.Width();
    camera.depthTextureHeight_ = from.Height();
  }
  // A blit writes to a framebuffer, so the texture is attached to a short-lived one.
  GLuint copy = 0;
  glGenFramebuffers(1, &copy);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, camera.depthTexture_, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from.Framebuffer());
  // GL allows only nearest filtering for depth and needs the same depth format on both sides.
  glBlitFramebuffer(0, 0, from.Width(), from.Height(), 0, 0, from.Width(), from.Height(), GL_DEPTH_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &copy);
}

// Leaves framebuffer 0 bound once drawing ends or fails with an exception. Without a GL context it
// does nothing.
void RenderSystem::RenderCamera(Camera& camera) {
  if (!GlContext::Acquire()) return;
  State& s = state();
  RenderTexture& destination = camera.targetTexture ? *camera.targetTexture : ScreenOfCurrentSize();
  TraceSpan span("camera");
  std::vector<PostEffect*> effects;
  for (const auto& component : camera.Object().Components())
    if (auto* effect = dynamic_cast<PostEffect*>(component.get());
        effect && effect->Enabled() && !effect->IsDestroyed())
      effects.push_back(effect);
  // Effects read the scene while writing the destination, so with any enabled the scene goes to a
  // separate target of the same size.
  RenderTexture& sceneTarget =
      effects.empty() ? destination : SizedTarget(s.sceneTarget, destination.Width(), destination.Height());
  try {
    if (!sceneTarget.BindForDrawing()) return;
    Rect r = camera.PixelRect();
    auto x = static_cast<GLint>(r.x), y = static_cast<GLint>(r.y);
    auto w = static_cast<GLsizei>(r.width), h = static_cast<GLsizei>(r.height);
    glViewport(x, y, w, h);
    // glClear ignores the viewport but obeys the scissor, which keeps the clear inside this
    // camera's rectangle and spares what other cameras drew beside it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    Color bg = camera.backgroundColor;
    glClearColor(bg.r, bg.g, bg.b, bg.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    DrawScene(camera);
    // Taken from the target the scene was drawn to; with effects on, the destination does not hold
    // this scene's depth.
    if (camera.depthTextureMode == DepthTextureMode::Depth) CopyDepth(camera, sceneTarget);
    if (!effects.empty()) {
      // Frees the temporaries for reuse. This is done before the effects run and not during them,
      // since the plan points into the pool.
      s.pass.used_ = 0;
      PostEffect::ApplyAll(s.pass, effects, sceneTarget, destination);
    }
  } catch (const std::exception& e) {
    // Logged and not passed on, so one failing camera does not stop the others.
    Log::Error(std::string("render: ") + e.what());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Cameras are gathered before any is drawn. With neither a camera nor a wanted overlay, the screen
// keeps its last image.
void RenderSystem::RenderFrame() {
  TraceSpan span("render");
  std::vector<Camera*> cameras;
  World::Get().ForEachObject([&cameras](SceneObject& object) {
    if (!object.ActiveInHierarchy()) return;
    for (const auto& component : object.Components())
      if (auto* camera = dynamic_cast<Camera*>(component.get());
          camera && camera->Enabled() && !camera->IsDestroyed())
        cameras.push_back(camera);
  });
  State& s = state();
  bool overlay = s.overlay.draw && s.overlay.wanted && s.overlay.wanted();
  if (cameras.empty() && !overlay) return;
  // Lower depth draws first, so higher ones end up on top. The sort is stable: cameras of equal
  // depth keep the world's order.
  std::stable_sort(cameras.begin(), cameras.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  for (Camera* camera : cameras) RenderCamera(*camera);
  if (!overlay || !GlContext::Acquire()) return;
  RenderTexture& screen = ScreenOfCurrentSize();
  if (!screen.BindForDrawing()) return;
  // No camera has cleared the screen in this case, so the overlay would otherwise draw over the
  // previous frame.
  if (cameras.empty()) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  try {
    TraceSpan uiSpan("ui pass");
    s.overlay.draw(screen);
  } catch (const std::exception& e) {
    Log::Error(std::string("render overlay: ") + e.what());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderSystem::SetOverlay(Overlay overlay) {
  state().overlay = std::move(overlay);
}

// Order of registration matters: earlier passes get first claim on a component and draw first.
void RenderSystem::AddScenePass(ScenePass pass) {
  state().scenePasses.push_back(std::move(pass));
}

// Null until something has been drawn to the screen, and again after Reset. Don't keep the pointer
// across frames, as a change of screen size replaces the texture.
RenderTexture* RenderSystem::ScreenTarget() {
  return state().screen.get();
}

bool RenderSystem::CaptureScreen(const std::string& path) {
  TraceSpan span("capture");
  RenderTexture* screen = ScreenTarget();
  if (!screen || !screen->Framebuffer()) {
    Log::Error("capture " + path + ": nothing has been rendered to the screen");
    return false;
  }
  Texture2D image("capture", screen->Width(), screen->Height(), TextureFormat::RGB24);
  // ReadPixels reads from the active render texture, so the screen takes that place for the call
  // and the caller's choice is put back afterwards.
  RenderTexture* previous = RenderTexture::Active();
  RenderTexture::SetActive(screen);
  image.ReadPixels({0, 0, static_cast<float>(screen->Width()), static_cast<float>(screen->Height())}, 0, 0);
  RenderTexture::SetActive(previous);
  std::string png = image.EncodeToPNG();
  // Cleared so that a failure below does not report an error left by some earlier call.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // A failed open or write leaves the stream in a failed state and flush reports it, so this one
  // check covers all three steps.
  if (!out.flush()) {
    // The stream keeps no reason; the system's is still in errno.
    const int error = errno ? errno : EIO;
    Log::Error("capture " + path + ": cannot write the file: " + std::strerror(error));
    return false;
  }
  return true;
}

// Stretches the screen texture to the window's size, with linear filtering for when the two
// differ, or shows black if there is none yet.
void RenderSystem::PresentScreen(int width, int height) {
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  RenderTexture* screen = ScreenTarget();
  if (screen && screen->Framebuffer()) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, screen->Framebuffer());
    glBlitFramebuffer(0, 0, screen->Width(), screen->Height(), 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  } else {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

// Releases what was made for rendering while the overlay and scene passes stay registered, so the
// next frame can build it again.
void RenderSystem::Reset() {
  State& s = state();
  if (s.overlay.reset) s.overlay.reset();
  s.screen.reset();
  s.sceneTarget.reset();
  s.pass.temporaries_.clear();
  s.pass.used_ = 0;
  // Deleting needs a live context; without one the name is simply forgotten, and zero makes Begin
  // create a new array.
  if (s.emptyVertexArray && GlContext::Exists()) glDeleteVertexArrays(1, &s.emptyVertexArray);
  s.emptyVertexArray = 0;
  for (const ScenePass& pass : s.scenePasses)
    if (pass.reset) pass.reset();
}

void RegisterRenderComponents() {
  // Materials and models are shared by name: renderers in scenes and templates name them.
  ContentBundle::SetDecoder(AssetType::Material,
                            [](const std::string& name, std::string bytes,
                               const ContentBundle::Sibling&) -> std::shared_ptr<Asset> {
                              // Parsing with exceptions off yields a discarded value for bad
                              // input, which lets the error name the material.
                              auto description = nlohmann::json::parse(bytes, nullptr, false);
                              if (description.is_discarded())
                                throw std::runtime_error("material " + name + " is not JSON");
                              return MaterialLibrary::Add(Material::FromJson(name, description));
                            });
  ContentBundle::SetDecoder(AssetType::Model,
                            [](const std::string& name, std::string bytes,
                               const ContentBundle::Sibling&) -> std::shared_ptr<Asset> {
                              auto mesh = Mesh::LoadGltfFromMemory(name, bytes, "");
                              // The library and the Model share one mesh, so the Model dropping
                              // its reference does not take it from renderers that hold it.
                              MeshLibrary::Add(name, mesh);
                              return std::make_shared<Model>(name, mesh);
                            });
  // A scene's shared materials and render settings come before its objects, which use them.
  static const Schema materials = Schema().AnyKey(Schema::Object(Material::FileSchema()));
  // The section is an object whose keys are the material names.
  Scenes::AddSection(
      "materials",
      [](const nlohmann::json& materials) {
        for (const auto& [name, material] : materials.items())
          MaterialLibrary::Add(Material::FromJson(name, material));
      },
      Schema::Object(materials));
  Scenes::AddSection(
      "renderSettings", [](const nlohmann::json& settings) { RenderSettings::Configure(settings); },
      Schema::Object(RenderSettings::FileSchema()));
  SystemInfo::SetGraphicsSource(GlContext::Describe);
  ComponentRegistry::Register<Camera>("Camera");
  ComponentRegistry::Register<Light>("Light");
  ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
  ComponentRegistry::Register<SkinnedMeshRenderer>("SkinnedMeshRenderer");
  ComponentRegistry::Register<BloomAndFlares>("BloomAndFlares");
  ComponentRegistry::Register<VignetteAndChromaticAberration>("VignetteAndChromaticAberration");
  ComponentRegistry::Register<ContrastEnhance>("ContrastEnhance");
  ComponentRegistry::Register<Fxaa>("Fxaa");
}

}  // namespace engine
