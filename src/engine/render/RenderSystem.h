#pragma once
// The frame's render step: every enabled camera on an active object renders, in increasing
// depth, the renderers whose layer its culling mask holds (opaque ones in scene order, then
// transparent ones, then the scene passes' components, such as particle systems), then runs the enabled post
// effects on its object (see PostEffect.h). Cameras without a target draw into the screen: an offscreen
// target of Screen's size that a window presents and captures read. Nothing touches GL while there is no
// camera.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/RenderTexture.h"
#include "engine/render/Shaders.h"

namespace engine {

class Camera;
class Component;

// Draws full-screen passes and lends temporary targets to post effects.
class FullScreenPass {
 public:
  // A target of that size kept for reuse within the frame's passes.
  RenderTexture& Temporary(int width, int height);
  // Prepares a pass of `program` over the whole of `destination`, with `sources` bound to
  // texture units 0.. under the given sampler names; the caller sets its other uniforms,
  // then Run draws.
  void Begin(ShaderProgram& program, RenderTexture& destination,
             std::initializer_list<std::pair<const char*, const RenderTexture*>> sources);
  static void Run();

 private:
  friend class RenderSystem;
  std::vector<std::unique_ptr<RenderTexture>> temporaries_;
  size_t used_ = 0;
};

class RenderSystem {
 public:
  static void RenderFrame();
  static void RenderCamera(Camera& camera);
  // The screen's target, or nullptr until something rendered to the screen.
  static RenderTexture* ScreenTarget();
  // Writes the screen as an RGB PNG file, replacing it. Returns false, writing nothing,
  // after logging an error when nothing was rendered or the file cannot be written.
  static bool CaptureScreen(const std::string& path);
  // Stretches the screen's target over the context's own framebuffer of that size (black
  // when nothing rendered), for a window to show.
  static void PresentScreen(int width, int height);
  // Drops every GL object (before the context goes away).
  static void Reset();

  // A pass drawn into the screen after the cameras (the UI). While `wanted` says it has
  // something to draw, the screen renders even without a camera, cleared to black first.
  struct Overlay {
    std::function<bool()> wanted;
    std::function<void(RenderTexture& screen)> draw;  // the screen is bound for drawing
    std::function<void()> reset;                      // drops its GL objects, as Reset does
  };
  static void SetOverlay(Overlay overlay);

  // A pass drawn in each camera's transparent phase, after the transparent renderers, with
  // depth tested but not written: it draws the components it takes, in scene order, from the
  // objects the camera sees. A component a pass takes is drawn by no other.
  struct ScenePass {
    std::function<bool(Component&)> takes;
    std::function<void(const std::vector<Component*>& components, const Camera& camera)> draw;
    std::function<void()> reset;  // drops its GL objects, as Reset does
  };
  static void AddScenePass(ScenePass pass);

 private:
  // Keeps the depth of the camera's render in its depth texture.
  static void CopyDepth(Camera& camera, RenderTexture& from);
};

// "Camera", "Light", "MeshRenderer", "SkinnedMeshRenderer" and the post effects; also makes
// bundles read materials and models, scene files their "materials" and "renderSettings", and
// SystemInfo its graphics strings through the renderer.
void RegisterRenderComponents();

}  // namespace engine
