#pragma once
// Where in the scripts the call in progress comes from, for messages about work a script asked
// for that goes wrong later (a sound that is not there): "main.bytes:12 (scripts/main.lua)".
// The script host provides it; without a script call in progress it is empty.

#include <functional>
#include <string>

namespace engine {

class ScriptSite {
 public:
  using Provider = std::function<std::string()>;
  static void SetProvider(Provider provider);
  static std::string Current();
  // " at SITE" for the call in progress, or "" without one.
  static std::string At();
};

}  // namespace engine
