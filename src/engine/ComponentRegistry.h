#pragma once
// Component types by name, so that scene files and templates can name them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  static void Register(std::string typeName, Factory factory);
  // A type that declares its scene-file keys (static SceneKeys(), see ComponentFields.h) has
  // them kept for KnownKeys; so does a type that reads no settings (no Configure of its own).
  template <class T>
  static void Register(std::string typeName) {
    if constexpr (requires { T::SceneKeys(); })
      SetKnownKeys(typeName, T::SceneKeys());
    else if constexpr (std::is_same_v<decltype(&T::Configure), void (Component::*)(const nlohmann::json&)>)
      SetKnownKeys(typeName, {});  // reads no settings: any key is a mistake
    Register(std::move(typeName), [] { return std::make_shared<T>(); });
  }
  // nullptr for a name nobody registered.
  static std::shared_ptr<Component> Create(std::string_view typeName);
  static bool Has(std::string_view typeName);
  // The scene-file keys a type reads, for checking scene files before they ship; nullptr for
  // a type that does not declare them.
  static const std::vector<std::string>* KnownKeys(std::string_view typeName);
  // Every registered type name, in name order.
  static std::vector<std::string> Names();

 private:
  static void SetKnownKeys(const std::string& typeName, std::vector<std::string> keys);
};

}  // namespace engine
