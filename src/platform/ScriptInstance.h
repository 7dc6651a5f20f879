#pragma once
// The handle by which the scripts reach a platform component: the last one that woke, and
// nothing once it is destroyed. (The singleton's own instance keeps pointing at a destroyed
// component, which is freed at the end of its frame.)

#include <memory>

#include "engine/Component.h"
#include "engine/SceneObject.h"

template <class C>
class ScriptInstance {
 public:
  static void Set(C* component) {
    handle_ = std::static_pointer_cast<C>(component->Object().ComponentPtr(component));
  }
  static std::weak_ptr<C> Get() {
    auto held = handle_.lock();
    return held && !held->IsDestroyed() ? handle_ : std::weak_ptr<C>();
  }

 private:
  static inline std::weak_ptr<C> handle_;
};
