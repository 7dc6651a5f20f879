#pragma once
// Single instances of the host's managers. Singleton<T> creates T on the first request and
// keeps it for the whole process; SingletonMono<T> is a component base whose instance is the
// last component of type T that woke (it never creates one) and reads as nothing once that
// component is destroyed.

#include <memory>

#include "engine/Component.h"
#include "engine/SceneObject.h"

template <class T>
class Singleton {
 public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;

  // Requested from the main thread only, so no lock.
  static T* Instance() {
    if (!_instance) _instance = new T();  // lives until the process ends, by design
    return _instance;
  }

 protected:
  Singleton() = default;

 private:
  static inline T* _instance = nullptr;
};

template <class T>
class SingletonMono : public engine::Component {
 public:
  static T* Instance() {
    std::shared_ptr<T> instance = _instance.lock();
    return instance && !instance->IsDestroyed() ? instance.get() : nullptr;
  }

 protected:
  void OnWake() override { _instance = std::static_pointer_cast<T>(Object().ComponentPtr(this)); }

 private:
  // Watched rather than pointed at: a destroyed component is freed at the end of its frame,
  // and no derived class's destroy step has to remember to clear the instance.
  static inline std::weak_ptr<T> _instance;
};
