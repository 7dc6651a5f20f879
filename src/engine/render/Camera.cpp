/*
 * Builds view and projection matrices from a camera's placement and settings, and converts points
 * between world, viewport and screen with them. World points go through the matrices to the
 * viewport and then to pixels; the way back turns a pixel into a viewport point, then a ray, then
 * a point at a given depth. These steps all rest on the pixel rectangle of the current target and
 * are computed anew on each call, so a changed target or placement shows at once. The rest reads
 * camera, light and scene-wide render settings from JSON, while drawing itself is handed to
 * RenderSystem.
 */
#include "engine/render/Camera.h"

#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/GameFile.h"
#include "engine/Layers.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/render/Gl.h"
#include "engine/render/GlContext.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"

namespace engine {
namespace {

glm::vec3 ToGlm(Vector3 v) {
  return {v.x, v.y, v.z};
}
Vector3 FromGlm(glm::vec3 v) {
  return {v.x, v.y, v.z};
}

}  // namespace

Camera* Camera::main() {
  Camera* found = nullptr;
  World::Get().ForEachObject([&found](SceneObject& object) {
    // The walk is not stopped after a match; later objects just return here. A tagged object whose
    // camera is missing or disabled does not end the search.
    if (found || !object.ActiveInHierarchy() || object.Tag() != "MainCamera") return;
    if (auto* camera = object.GetComponent<Camera>(); camera && camera->Enabled()) found = camera;
  });
  return found;
}

Camera::~Camera() {
  // The texture name belongs to this camera, and a GL call needs a context, which may never have
  // been made or may be gone.
  if (depthTexture_ && GlContext::Exists()) glDeleteTextures(1, &depthTexture_);
}

int Camera::TargetWidth() const {
  return targetTexture ? targetTexture->Width() : Screen::width;
}
int Camera::TargetHeight() const {
  return targetTexture ? targetTexture->Height() : Screen::height;
}

// A rect of {0.5, 0, 0.5, 1} on an 800 by 600 target gives {400, 0, 400, 600}.
Rect Camera::PixelRect() const {
  auto w = static_cast<float>(TargetWidth()), h = static_cast<float>(TargetHeight());
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::Aspect() const {
  Rect r = PixelRect();
  // An empty rectangle counts as square, which avoids a division by zero.
  return r.height > 0 ? r.width / r.height : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
  const Transform& t = transform();
  Quaternion q = t.Rotation();
  glm::vec3 position = ToGlm(t.Position());
  // The target is one unit along the object's +z. Only position and rotation are used, so the
  // object's scale does not affect the view.
  return glm::lookAtLH(position, position + ToGlm(q.Rotate({0, 0, 1})), ToGlm(q.Rotate({0, 1, 0})));
}

glm::mat4 Camera::ProjectionMatrix() const {
  float aspect = Aspect();
  // orthographicSize is half the height: 5 with an aspect of 2 shows 20 by 10 units. Both
  // projections are left-handed with depth in -1..1, matching the view matrix and OpenGL's clip
  // range.
  if (orthographic)
    return glm::orthoLH_NO(-orthographicSize * aspect, orthographicSize * aspect, -orthographicSize,
                           orthographicSize, nearClipPlane, farClipPlane);
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  glm::vec4 clip = ProjectionMatrix() * ViewMatrix() * glm::vec4(ToGlm(world), 1);
  float w = std::abs(clip.w) < 1e-7f ? 1e-7f : clip.w;
  Vector3 forward = transform().Rotation().Rotate({0, 0, 1});
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f,
          Vector3::Dot(world - transform().Position(), forward)};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  Rect r = PixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  Rect r = PixelRect();
  // Undoes ViewportToScreenPoint: with a rectangle starting at 400 and 400 wide, pixel 600 becomes
  // 0.5. An empty side gives 0.
  return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Ray Camera::ViewportPointToRay(Vector3 v) const {
  // Undoing projection and view together serves both projection kinds. Each point needs the divide
  // by w after the inverse; clip depth -1 is the near plane and 1 the far plane, and their
  // difference gives the direction.
  glm::mat4 inverse = glm::inverse(ProjectionMatrix() * ViewMatrix());
  auto unproject = [&inverse](float x, float y, float z) {
    glm::vec4 p = inverse * glm::vec4(x, y, z, 1);
    return glm::vec3(p) / p.w;
  };
  glm::vec3 nearPoint = unproject(v.x * 2 - 1, v.y * 2 - 1, -1);
  glm::vec3 farPoint = unproject(v.x * 2 - 1, v.y * 2 - 1, 1);
  return {FromGlm(nearPoint), FromGlm(glm::normalize(farPoint - nearPoint))};
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
  return ViewportPointToRay(ScreenToViewportPoint(s));
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  Ray ray = ViewportPointToRay(v);
  Vector3 forward = transform().Rotation().Rotate({0, 0, 1});
  // The ray starts on the near plane; walk it until the point lies v.z in front of the camera.
  float along = Vector3::Dot(ray.direction, forward);
  // The direction has unit length, so dividing by its forward part turns depth into distance along
  // the ray: with a start at 0.3, a wanted depth of 10 and a forward part of 0.8, it walks 9.7 /
  // 0.8 = 12.125. A ray with almost no forward part stays at its origin.
  float start = Vector3::Dot(ray.origin - transform().Position(), forward);
  return ray.GetPoint(along > 1e-7f ? (v.z - start) / along : 0);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

void Camera::Render() {
  RenderSystem::RenderCamera(*this);
}

void Camera::Configure(const nlohmann::json& f) {
  kCameraFields.Read(f, *this);
  // The keys handled from here on keep their current value when absent. A throw does not undo
  // settings that were already read.
  if (auto r = f.find("rect"); r != f.end()) {
    if (!r->is_array() || r->size() != 4) throw std::invalid_argument("camera rect is [x, y, width, height]");
    rect = {(*r)[0].get<float>(), (*r)[1].get<float>(), (*r)[2].get<float>(), (*r)[3].get<float>()};
  }
  // A list holds layer names to be turned into bits; a number is taken as the bits themselves.
  if (auto m = f.find("cullingMask"); m != f.end())
    cullingMask = m->is_array() ? Layers::GetMask(m->get<std::vector<std::string>>()) : m->get<int>();
  if (auto d = f.find("depthTextureMode"); d != f.end()) {
    std::string mode = d->get<std::string>();
    if (mode != "None" && mode != "Depth") throw std::invalid_argument("depthTextureMode is None or Depth");
    depthTextureMode = mode == "Depth" ? DepthTextureMode::Depth : DepthTextureMode::None;
  }
  if (auto c = f.find("backgroundColor"); c != f.end()) backgroundColor = ColorFromJson(*c);
}

// The depth texture is not copied, because each camera deletes its own and a shared name would be
// deleted twice. The target texture is shared between both cameras.
std::shared_ptr<Component> Camera::Clone() const {
  auto copy = std::make_shared<Camera>();
  kCameraFields.Copy(*this, *copy);
  copy->rect = rect;
  copy->cullingMask = cullingMask;
  copy->depthTextureMode = depthTextureMode;
  copy->targetTexture = targetTexture;
  copy->backgroundColor = backgroundColor;
  copy->SetEnabled(Enabled());
  return copy;
}

std::vector<std::string> Camera::SceneKeys() {
  // The names listed by hand must match the keys Configure reads itself.
  return SceneKeysOf({"rect", "cullingMask", "depthTextureMode", "backgroundColor"}, kCameraFields);
}

void Light::Configure(const nlohmann::json& f) {
  kLightFields.Read(f, *this);
}

std::vector<std::string> Light::SceneKeys() {
  return kLightFields.Keys();
}

const Schema& RenderSettings::FileSchema() {
  // Colours take three or four numbers. The schema is built on the first call and returned by
  // reference from then on.
  static const Schema::Rule color = Schema::Either(Schema::Numbers(3), Schema::Numbers(4));
  static const Schema settings = Schema()
                                     .Key("ambientLight", color)
                                     .Key("fog", Schema::Boolean())
                                     .Key("fogColor", color)
                                     .Key("fogStartDistance", Schema::Number())
                                     .Key("fogEndDistance", Schema::Number());
  return settings;
}

void RenderSettings::Configure(const nlohmann::json& s) {
  if (!s.is_object()) throw std::invalid_argument("renderSettings is an object");
  if (auto c = s.find("ambientLight"); c != s.end()) ambientLight = ColorFromJson(*c);
  if (auto c = s.find("fogColor"); c != s.end()) fogColor = ColorFromJson(*c);
  // Each missing key falls back to the current value. The settings are static, so they carry over
  // from an earlier call unless the section sets them.
  fog = s.value("fog", fog);
  fogStartDistance = s.value("fogStartDistance", fogStartDistance);
  fogEndDistance = s.value("fogEndDistance", fogEndDistance);
}

}  // namespace engine
