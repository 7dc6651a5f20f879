/*
 * Finds shader values by name; an empty optional marks a name never set, so callers can tell it
 * from a stored zero or default colour.
 */
#include "engine/render/PropertyBlock.h"

namespace engine {

std::optional<Color> PropertyBlock::FindColor(const std::string& name) const {
  auto it = colors_.find(name);
  if (it == colors_.end()) return std::nullopt;
  return it->second;
}

std::optional<float> PropertyBlock::FindFloat(const std::string& name) const {
  auto it = floats_.find(name);
  if (it == floats_.end()) return std::nullopt;
  return it->second;
}

void PropertyBlock::Clear() {
  colors_.clear();
  floats_.clear();
}

}  // namespace engine
