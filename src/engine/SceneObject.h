#pragma once
// A scene object: name, active flag, tag, layer, a transform and its components. Objects are
// shared-owned: the scene owns its roots, a transform its children; scripts hold weak handles.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/Transform.h"

namespace engine {

class Scene;

class SceneObject : public std::enable_shared_from_this<SceneObject> {
 public:
  // Makes an active object as a root of the current scene.
  static std::shared_ptr<SceneObject> Create(std::string name);

  explicit SceneObject(std::string name);
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  ~SceneObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool ActiveSelf() const { return activeSelf_; }
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  bool IsDestroyed() const { return destroyed_; }
  // Kept across scene switches (a root only; the object is moved out of its parent).
  void KeepAcrossScenes();
  bool IsKeptAcrossScenes() const { return kept_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  // Makes a component by its registered type name; throws std::invalid_argument if unknown.
  Component* AddComponent(std::string_view typeName);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }
  std::shared_ptr<Component> ComponentPtr(const Component* component) const;
  // Destroys one component at the end of the frame.
  static void DestroyComponent(Component* component);

  // The first active object with this name / tag in the loaded scenes, or nullptr.
  static SceneObject* Find(std::string_view name);
  static SceneObject* FindWithTag(std::string_view tag);

  // Destroys the object and its descendants at the end of the frame, or at once.
  static void Destroy(SceneObject* object);
  static void DestroyImmediate(SceneObject* object);

 private:
  friend class Transform;
  friend class World;
  friend class Scene;
  friend class Scenes;

  void Attach(std::shared_ptr<Component> component);
  void UpdateActiveInHierarchy(bool parentActive);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool kept_ = false;
  Scene* scene_ = nullptr;
  Transform transform_;
  std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (const auto& child : transform_.Children())
    if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

}  // namespace engine
