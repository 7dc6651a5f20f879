#pragma once
// A component's plain settings, declared once: the scene-file key, the member that holds it
// (its initialiser is the default) and whether scripts see it. The one declaration reads the
// scene file (Read), copies the settings into a clone (Copy), names the keys a scene file may
// give (Keys, which the component's SceneKeys() hands to ComponentRegistry for the pack-time
// schema checks) and binds the script-visible fields (luabind's ClassBuilder::Fields).
//
//   inline const auto kCameraFields = engine::ComponentFields(
//       engine::Field("fieldOfView", &Camera::fieldOfView), ...);
//
// Settings that need more than a plain value (a resource by path, a group by name) are read
// by the component's own Configure beside the list, and listed in its SceneKeys() too.

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Math.h"

namespace engine {

enum class FieldUse { Scene, SceneAndScript };

// A scene-file value as V; Vector3 is written [x, y, z].
template <class V>
V ReadFieldValue(const nlohmann::json& value, const char*) {
  return value.get<V>();
}
template <>
inline Vector3 ReadFieldValue<Vector3>(const nlohmann::json& value, const char* key) {
  if (!value.is_array() || value.size() != 3)
    throw std::invalid_argument(std::string(key) + " must be [x, y, z]");
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

template <class C, class V>
struct ComponentField {
  using Reader = V (*)(const nlohmann::json& value, const char* key);
  const char* key;
  V C::*member;
  FieldUse use;
  // How the scene file writes it, where that is not V's plain JSON form (a name for an
  // enumeration, a colour as [r, g, b]).
  Reader read;

  bool ScriptVisible() const { return use == FieldUse::SceneAndScript; }
};

template <class C, class V>
constexpr ComponentField<C, V> Field(const char* key, V C::*member, FieldUse use = FieldUse::SceneAndScript,
                                     typename ComponentField<C, V>::Reader read = &ReadFieldValue<V>) {
  return {key, member, use, read};
}

template <class C, class... V>
class ComponentFields {
 public:
  constexpr explicit ComponentFields(ComponentField<C, V>... fields) : fields_(fields...) {}

  // Sets every member whose key the scene-file fields give; the others keep their values.
  void Read(const nlohmann::json& from, C& into) const {
    ForEach([&](const auto& f) {
      if (auto it = from.find(f.key); it != from.end()) into.*f.member = f.read(*it, f.key);
    });
  }
  void Copy(const C& from, C& into) const {
    ForEach([&](const auto& f) { into.*f.member = from.*f.member; });
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    ForEach([&](const auto& f) { keys.emplace_back(f.key); });
    return keys;
  }
  template <class F>
  void ForEach(F&& f) const {
    std::apply([&](const auto&... field) { (f(field), ...); }, fields_);
  }

 private:
  std::tuple<ComponentField<C, V>...> fields_;
};

// The keys of several lists (a base class's and its own) and of the settings read by hand.
template <class... Lists>
std::vector<std::string> SceneKeysOf(std::vector<std::string> extra, const Lists&... lists) {
  std::vector<std::string> keys;
  (
      [&] {
        auto k = lists.Keys();
        keys.insert(keys.end(), k.begin(), k.end());
      }(),
      ...);
  keys.insert(keys.end(), extra.begin(), extra.end());
  return keys;
}

}  // namespace engine
