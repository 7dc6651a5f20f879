#pragma once
// Single instances of the host's managers. Singleton<T> creates T on the first request and
// keeps it for the whole process; SingletonMono<T> is a component base whose instance is the
// last component of type T that woke (it never creates one), and nothing once that component
// is destroyed.

#include "engine/Component.h"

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
  // Null once the registered component is destroyed, also while the engine still holds its
  // memory until the end of the frame.
  static T* Instance() {
    return _instance && !_instance->IsDestroyed() ? static_cast<T*>(_instance) : nullptr;
  }

 protected:
  void OnWake() override { _instance = this; }
  // Runs for every component whatever steps it overrides, so the instance never outlives the
  // memory it points at.
  ~SingletonMono() override {
    if (_instance == this) _instance = nullptr;
  }

 private:
  // Held as the base: that is what the destructor can still compare against.
  static inline SingletonMono* _instance = nullptr;
};
