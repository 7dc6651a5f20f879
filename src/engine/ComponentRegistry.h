#pragma once
// Component types by name, so that scene files and templates can name them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  static void Register(std::string typeName, Factory factory);
  template <class T>
  static void Register(std::string typeName) {
    Register(std::move(typeName), [] { return std::make_shared<T>(); });
  }
  // nullptr for a name nobody registered.
  static std::shared_ptr<Component> Create(std::string_view typeName);
  static bool Has(std::string_view typeName);
};

}  // namespace engine
