#pragma once
// Wraps a callback that a service keeps for longer than a component may live: the wrapped
// callback does nothing once the component is destroyed.

#include <memory>
#include <utility>

#include "engine/Component.h"
#include "engine/SceneObject.h"

template <class F>
auto WhileAlive(engine::Component* component, F f) {
  std::weak_ptr<engine::Component> self = component->Object().ComponentPtr(component);
  return [self, f = std::move(f)](auto&&... args) {
    auto held = self.lock();
    if (held && !held->IsDestroyed()) f(std::forward<decltype(args)>(args)...);
  };
}
