#pragma once
// Adapts the script host's module loader (module name in, chunk bytes or nothing out) to the
// binding layer's loader type.

#include <functional>
#include <optional>
#include <string>

#include "luabind/State.h"

class LuaLoader {
 public:
  using Loader = std::function<std::optional<std::string>(std::string& filePath)>;

  explicit LuaLoader(Loader loader) : userLoader(std::move(loader)) {}

  std::optional<std::string> load(std::string& filePath) const { return userLoader(filePath); }
  operator luabind::ModuleLoader() const {
    return [this](std::string& filePath) { return load(filePath); };
  }

 private:
  Loader userLoader;
};
