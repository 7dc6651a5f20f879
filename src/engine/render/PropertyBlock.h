#pragma once
// Named shader values: colours and floats. Materials hold one set; a property block holds
// another that a renderer lays over its materials' values.

#include <map>
#include <optional>
#include <string>

#include "engine/Math.h"

namespace engine {

class PropertyBlock {
 public:
  void SetColor(const std::string& name, Color value) { colors_[name] = value; }
  void SetFloat(const std::string& name, float value) { floats_[name] = value; }
  std::optional<Color> FindColor(const std::string& name) const;
  std::optional<float> FindFloat(const std::string& name) const;
  Color GetColor(const std::string& name) const { return FindColor(name).value_or(Color{}); }
  float GetFloat(const std::string& name) const { return FindFloat(name).value_or(0.0f); }
  bool IsEmpty() const { return colors_.empty() && floats_.empty(); }
  void Clear();

  const std::map<std::string, Color>& Colors() const { return colors_; }
  const std::map<std::string, float>& Floats() const { return floats_; }

 private:
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
};

}  // namespace engine
