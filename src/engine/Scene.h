#pragma once
// Scenes: a named set of root objects read from the game's scene files, and the switch from
// one scene to the next. Scene files are JSON:
//
//   { "objects": [ { "name": "Main", "active": true, "tag": "MainCamera", "layer": "UI",
//                    "transform": { "position": [0,0,0], "rotation": [0,0,0], "scale": [1,1,1] },
//                    "components": [ { "type": "Main", "fields": { ... } } ],
//                    "children": [ ... ] } ] }
//
// Everything but "name" is optional. "layer" is a layer number or name; "rotation" holds Euler
// angles in degrees. "tag" "MainCamera" marks the camera that Camera::main() returns.
//
// A scene may also hold, before its objects are built:
//   "materials": { "<name>": { "shader": "Toon", "colors": { "_Color": [r, g, b, a] },
//                              "floats": { ... } } }     shared materials (render/Material.h);
//                  a name that exists already keeps the existing material and its changes
//   "renderSettings": { "ambientLight": [r, g, b], "fog": true, "fogColor": [r, g, b],
//                       "fogStartDistance": 30, "fogEndDistance": 200 }
//
// The rendering and physics components (types and their "fields", all optional):
//   Camera           orthographic, fieldOfView, orthographicSize, nearClipPlane, farClipPlane,
//                    rect [x, y, w, h], cullingMask (number or layer names), depthTextureMode
//                    ("None" | "Depth"), backgroundColor [r, g, b], depth
//   Light            color [r, g, b], intensity: the directional light, along the object's +z
//   MeshRenderer, SkinnedMeshRenderer
//                    mesh ("cube", "plane", "cylinder" or a .gltf/.glb path under the game's
//                    resources folder), materials [names]
//   BoxCollider      center [x, y, z], size [x, y, z]
//   SphereCollider   center [x, y, z], radius
//   MeshCollider     mesh (as for renderers; default: the object's renderer's mesh)
//   BloomAndFlares   bloomIntensity, bloomThreshold, flareIntensity
//   VignetteAndChromaticAberration  intensity, chromaticAberration
//   ContrastEnhance  intensity, threshold
//   Fxaa             (none)
//   ParticleSystem   emission, start values, shape, over-lifetime keys: see particles/ParticleSystem.h
// Any component may be given "enabled": false beside "type" and "fields".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/AsyncOperation.h"
#include "engine/GameFile.h"
#include "engine/SceneObject.h"

namespace engine {

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  const std::vector<std::shared_ptr<SceneObject>>& Roots() const { return roots_; }

 private:
  friend class SceneObject;
  friend class Transform;
  friend class World;
  friend class Scenes;
  std::string name_;
  std::vector<std::shared_ptr<SceneObject>> roots_;
};

// A scene load spread over frames: the frame after the request reads the scene file and
// progress reaches 0.9; the switch waits until allowSceneActivation is true, then happens at
// the start of a frame and the load is done. Reading on the frame loop keeps headless runs
// deterministic (scene files are small). A scene that is missing or cannot be built fails the
// app (Application::Fail) with its name and the reason, once activation is allowed.
class SceneLoad : public AsyncOperation {
 public:
  bool allowSceneActivation = true;

 private:
  friend class World;
  friend class Scenes;
  std::string name_;
  int64_t requestFrame_ = 0;
  bool parsed_ = false;
  nlohmann::json description_;
  std::string error_;
};

class Scenes {
 public:
  // The folder holding <name>.json scene files.
  static void SetFolder(std::string folder);
  static Scene& Current();
  // Replaces the current scene at once; throws std::runtime_error if the file is missing
  // or malformed.
  static void Load(const std::string& name);
  static std::shared_ptr<SceneLoad> LoadAsync(const std::string& name);

  // The schemas of a scene file ("objects" and the added sections) and of one object
  // description in it (also a template's), components' fields by their types' known keys.
  static Schema FileSchema();
  static const Schema& ObjectSchema();

  // Builds objects from a scene-file object description under `parent` (nullptr: a root of
  // the current scene). Used for scenes and for templates.
  static std::shared_ptr<SceneObject> Build(const nlohmann::json& description, Transform* parent);
  // Copies a live object tree under `parent` (nullptr: a root of the current scene), the root
  // named after the original with "(Clone)" appended. See engine::Instantiate for the placement.
  // Components are copied with Component::Clone; one that gives nothing is left out, with a
  // warning. Throws std::invalid_argument for a destroyed original. Defined in Instantiate.cpp.
  static std::shared_ptr<SceneObject> Copy(const SceneObject& original, Transform* parent,
                                           bool worldPositionStays);

  // Reads a top-level section of scene files (the renderer's "materials" and
  // "renderSettings") before the scene's objects, which may use what it sets up. Sections are
  // read in the order they were first added; adding a key again replaces its reader.
  // `check` is the section's schema for FileSchema (none: any value).
  static void AddSection(std::string key, std::function<void(const nlohmann::json& section)> read,
                         Schema::Rule check = nullptr);

 private:
  static std::shared_ptr<SceneObject> BuildTree(const nlohmann::json& description,
                                                std::vector<SceneObject*>& built);
  static std::shared_ptr<SceneObject> CopyTree(const SceneObject& original, std::vector<SceneObject*>& built);
};

}  // namespace engine
