#pragma once
// table::Config: the world table set (areas, sites, sub-areas and terrains of the map),
// each table indexed by ID. The host stores and indexes the rows; the scripts interpret
// every field. Rows of table k are written as tag (10 << 16) | k and a record.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tables/Logger.h"
#include "tables/TableSchema.h"

namespace table {

#define VELMORA_AREA_CONFIG_FIELDS(X)   \
  X(0, ID, int32_t)                     \
  X(1, ContinentID, int32_t)            \
  X(2, AreaName, std::string)           \
  X(3, UnlockCondition, int32_t)        \
  X(4, TaskLast, int32_t)               \
  X(5, List, int32_t)                   \
  X(6, award, std::vector<std::string>) \
  X(7, FirstSubArea, int32_t)

struct AreaConfigDefine {
  VELMORA_TABLE_ROW(VELMORA_AREA_CONFIG_FIELDS)
  static void Deserialize(AreaConfigDefine& row, TableReader& reader);
};

#define VELMORA_SITE_CONFIG_FIELDS(X)            \
  X(0, ID, int32_t)                              \
  X(1, SiteName, std::string)                    \
  X(2, SubAreaID, int32_t)                       \
  X(3, MarketAreaID, int32_t)                    \
  X(4, UnlockCondition, int32_t)                 \
  X(5, passenger, std::vector<int32_t>)          \
  X(6, terrain, int32_t)                         \
  X(7, Initial_level, int32_t)                   \
  X(8, maxLevel, int32_t)                        \
  X(9, levelCost, std::vector<int32_t>)          \
  X(10, levelReward, std::vector<int32_t>)       \
  X(11, SiteFuntion, std::vector<int32_t>)       \
  X(12, GoodsList, std::vector<std::string>)     \
  X(13, NPCList, std::vector<int32_t>)           \
  X(14, Demand, std::vector<int32_t>)            \
  X(15, DemandReward1, std::vector<std::string>) \
  X(16, SiteSize, int32_t)                       \
  X(17, StationTerrain, int32_t)                 \
  X(18, Offset, std::vector<std::string>)

struct SiteConfigDefine {
  VELMORA_TABLE_ROW(VELMORA_SITE_CONFIG_FIELDS)
  static void Deserialize(SiteConfigDefine& row, TableReader& reader);
};

#define VELMORA_SUB_AREA_CONFIG_FIELDS(X)        \
  X(0, ID, int32_t)                              \
  X(1, AreaID, int32_t)                          \
  X(2, ContinentID, int32_t)                     \
  X(3, order, int32_t)                           \
  X(4, SubAreaName, std::string)                 \
  X(5, UnlockConditon, int32_t)                  \
  X(6, unlockTrain, std::vector<int32_t>)        \
  X(7, OpponentNum, int32_t)                     \
  X(8, TaskAreaList, int32_t)                    \
  X(9, UnlockLevel, int32_t)                     \
  X(10, Icon, std::string)                       \
  X(11, UnlockContent, std::vector<std::string>) \
  X(12, Item, std::vector<int32_t>)              \
  X(13, RareItem, std::vector<std::string>)      \
  X(14, ItemofOrdertask, std::vector<int32_t>)   \
  X(15, score, int32_t)                          \
  X(16, unlockPos, std::vector<int32_t>)

struct SubAreaConfigDefine {
  VELMORA_TABLE_ROW(VELMORA_SUB_AREA_CONFIG_FIELDS)
  static void Deserialize(SubAreaConfigDefine& row, TableReader& reader);
};

#define VELMORA_TERRAIN_CONFIG_FIELDS(X) \
  X(0, ID, int32_t)                      \
  X(1, Type, int32_t)                    \
  X(2, Name, std::string)                \
  X(3, color, std::vector<float>)        \
  X(4, layers, std::vector<int32_t>)     \
  X(5, fog, int32_t)                     \
  X(6, fogEndType, int32_t)              \
  X(7, minmap, std::vector<std::string>) \
  X(8, minHeight, int32_t)               \
  X(9, noCopy, int32_t)

struct TerrainConfigDefine {
  VELMORA_TABLE_ROW(VELMORA_TERRAIN_CONFIG_FIELDS)
  static void Deserialize(TerrainConfigDefine& row, TableReader& reader);
};

#define VELMORA_CONFIG_TABLES(X)           \
  X(0, AreaConfig, AreaConfigDefine)       \
  X(1, SiteConfig, SiteConfigDefine)       \
  X(2, SubAreaConfig, SubAreaConfigDefine) \
  X(3, TerrainConfig, TerrainConfigDefine)

// The root owns its rows; the maps point into the lists, so a root is moved, never copied.
class Config {
 public:
  Config() = default;
  Config(Config&&) = default;
  Config& operator=(Config&&) = default;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  Logger TableLogger;
  VELMORA_TABLE_ROOT(VELMORA_CONFIG_TABLES)
  std::unordered_map<int32_t, AreaConfigDefine*> _AreaConfigByID;
  std::unordered_map<int32_t, SiteConfigDefine*> _SiteConfigByID;
  std::unordered_map<int32_t, SubAreaConfigDefine*> _SubAreaConfigByID;
  std::unordered_map<int32_t, TerrainConfigDefine*> _TerrainConfigByID;

  // Reads the body, then indexes every table by ID. An ID that appears twice in one table
  // fails the read (std::runtime_error); the root is then not usable.
  static void Deserialize(Config& root, TableReader& reader);
  static std::string GetBuildID() { return "d41d8cd98f00b204e9800998ecf8427e"; }

  // The row with that ID; else `def` when given; else nullptr and an error line to the
  // table logger.
  const AreaConfigDefine* GetAreaConfigByID(int32_t ID, const AreaConfigDefine* def = nullptr) const;
  const SiteConfigDefine* GetSiteConfigByID(int32_t ID, const SiteConfigDefine* def = nullptr) const;
  const SubAreaConfigDefine* GetSubAreaConfigByID(int32_t ID, const SubAreaConfigDefine* def = nullptr) const;
  const TerrainConfigDefine* GetTerrainConfigByID(int32_t ID, const TerrainConfigDefine* def = nullptr) const;

  // Empties the lists and maps; the logger and its outputs stay.
  void Clear();
};

}  // namespace table
