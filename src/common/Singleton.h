#pragma once
// Single instances of the host's managers. Singleton<T> creates T on the first request and
// keeps it for the whole process; SingletonMono<T> is a component base whose instance is the
// last component of type T that woke (it never creates one).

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
  static T* Instance() { return _instance; }

 protected:
  void OnWake() override { _instance = static_cast<T*>(this); }

 private:
  // Keeps pointing at the component after it is destroyed, as managers expect; engine
  // components stay allocated until the end of the frame, and scripts reach them through
  // handles that know when they are gone.
  static inline T* _instance = nullptr;
};
