#pragma once
// table::ArtConfig: the art table set, whose one table is the day/night colour table: per
// scene material, the shader colour properties to override and their colours (RRGGBB) at
// each of the four times of day. Rows are written as tag (10 << 16) | 0 and a record.

#include <string>
#include <unordered_map>
#include <vector>

#include "tables/Logger.h"
#include "tables/TableSchema.h"

namespace table {

#define VELMORA_DAY_AND_NIGHT_FIELDS(X) \
  X(0, material, std::string)           \
  X(1, param, std::vector<std::string>) \
  X(2, time1, std::vector<std::string>) \
  X(3, time2, std::vector<std::string>) \
  X(4, time3, std::vector<std::string>) \
  X(5, time4, std::vector<std::string>)

struct DayAndNightDefine {
  VELMORA_TABLE_ROW(VELMORA_DAY_AND_NIGHT_FIELDS)
  static void Deserialize(DayAndNightDefine& row, TableReader& reader);
};

#define VELMORA_ART_CONFIG_TABLES(X) X(0, DayAndNight, DayAndNightDefine)

// The root owns its rows; the map points into the list, so a root is moved, never copied.
class ArtConfig {
 public:
  ArtConfig() = default;
  ArtConfig(ArtConfig&&) = default;
  ArtConfig& operator=(ArtConfig&&) = default;
  ArtConfig(const ArtConfig&) = delete;
  ArtConfig& operator=(const ArtConfig&) = delete;

  Logger TableLogger;
  VELMORA_TABLE_ROOT(VELMORA_ART_CONFIG_TABLES)
  // Keyed by the exact material name, letter case included.
  std::unordered_map<std::string, DayAndNightDefine*> _DayAndNightBymaterial;

  // Reads the body, then indexes the rows by material; a material that appears twice fails
  // the read (std::runtime_error) and the root is then not usable.
  static void Deserialize(ArtConfig& root, TableReader& reader);
  static std::string GetBuildID() { return "d41d8cd98f00b204e9800998ecf8427e"; }

  // The row of that material; else `def` when given; else nullptr and an error line to the
  // table logger.
  const DayAndNightDefine* GetDayAndNightBymaterial(const std::string& material,
                                                    const DayAndNightDefine* def = nullptr) const;

  // Empties the list and the map; the logger and its outputs stay.
  void Clear();
};

}  // namespace table
