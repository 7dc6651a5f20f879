/*
 * Loads the day/night rows and finds one by its material. Deserialize fills the list and then a
 * map of pointers to the list's elements, and lookups go through that map alone. A list that grows
 * or is reordered afterwards must be indexed again before the next lookup.
 */
#include "tables/ArtConfig.h"

#include <stdexcept>

#include <fmt/format.h>

namespace table {

void DayAndNightDefine::Deserialize(DayAndNightDefine& row, TableReader& reader) {
  ReadRow(row, reader);
}

void ArtConfig::Deserialize(ArtConfig& root, TableReader& reader) {
  ReadTables(root, reader);
  // Rebuilt from the list, so no entry can point at a row the list no longer holds.
  root._DayAndNightBymaterial.clear();
  root._DayAndNightBymaterial.reserve(root.DayAndNight.size());
  // The loop variable is a reference because its address is what the map keeps.
  for (auto& row : root.DayAndNight)
    if (!root._DayAndNightBymaterial.try_emplace(row.material, &row).second)
      throw std::runtime_error(fmt::format("duplicate material \"{}\" in DayAndNight", row.material));
}

const DayAndNightDefine* ArtConfig::GetDayAndNightBymaterial(const std::string& material,
                                                             const DayAndNightDefine* def) const {
  // A found row wins over def.
  if (auto it = _DayAndNightBymaterial.find(material); it != _DayAndNightBymaterial.end()) return it->second;
  if (def) return def;
  TableLogger.Write(Logger::Level::Error, "GetDayAndNightBymaterial failed, material: {0}", material);
  return nullptr;
}

void ArtConfig::Clear() {
  DayAndNight.clear();
  _DayAndNightBymaterial.clear();
}

}  // namespace table
