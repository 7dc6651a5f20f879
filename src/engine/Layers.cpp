/*
 * Keeps one process-wide table of layer names and turns names into numbers and bit masks. Lookups
 * scan from 0, so a name listed twice means its lowest number.
 */
#include "engine/Layers.h"

#include <array>

namespace engine {
namespace {
std::array<std::string, Layers::kCount>& names() {
  static std::array<std::string, Layers::kCount> table{"Default"};
  return table;
}
}  // namespace

void Layers::SetNames(const std::vector<std::string>& list) {
  auto& table = names();
  table.fill("");
  table[0] = "Default";
  // Entries past the table's end are ignored, and an empty first entry leaves "Default" in place.
  for (size_t i = 0; i < list.size() && i < table.size(); ++i)
    if (!list[i].empty()) table[i] = list[i];
}

int Layers::NameToLayer(std::string_view name) {
  // Unnamed layers are stored as empty strings, which an empty name would otherwise match.
  if (name.empty()) return -1;
  const auto& table = names();
  for (int i = 0; i < kCount; ++i)
    if (table[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  return layer >= 0 && layer < kCount ? names()[static_cast<size_t>(layer)] : std::string();
}

int Layers::GetMask(const std::vector<std::string>& list) {
  // Layers 0 and 5 give 1 | 32 = 33.
  unsigned mask = 0;
  for (const auto& name : list)
    if (int layer = NameToLayer(name); layer >= 0) mask |= 1u << layer;
  return static_cast<int>(mask);
}

}  // namespace engine
