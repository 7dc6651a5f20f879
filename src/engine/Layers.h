#pragma once
// The 32 layers: names to numbers and masks. The game names its layers (a game folder's
// layers.json); layer 0 is "Default".

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Layers {
 public:
  static constexpr int kCount = 32;
  // Names by layer number; missing or empty entries are unnamed layers.
  static void SetNames(const std::vector<std::string>& names);
  // -1 for a name that names no layer.
  static int NameToLayer(std::string_view name);
  static std::string LayerToName(int layer);
  // The mask of the named layers; unknown names add nothing.
  static int GetMask(const std::vector<std::string>& names);
};

}  // namespace engine
