/*
 * Loads four lists of rows and finds a row by its ID. Deserialize reads the lists first and then
 * builds one map per list, whose values point at the vector's elements; the getters share one
 * lookup over those maps. The pointers hold while the elements stay in place, so a list that grows
 * or is reordered must be indexed again before the next lookup.
 */
#include "tables/Config.h"

#include <stdexcept>

#include <fmt/format.h>

namespace table {
namespace {

template <class Row>
void Index(std::vector<Row>& rows, std::unordered_map<int32_t, Row*>& map, std::string_view table) {
  // Rebuilt from the lists, so no entry can point at a row the lists no longer hold.
  map.clear();
  map.reserve(rows.size());
  // try_emplace keeps the first row of an ID and reports the second: with two rows of ID 7, the
  // second one throws and the map still points at the first.
  for (auto& row : rows)
    if (!map.try_emplace(row.ID, &row).second)
      throw std::runtime_error(fmt::format("duplicate ID {} in {}", row.ID, table));
}

// A null def asks for the error line on a miss, with lookup as the getter's name in it; a non-null
// def is returned silently.
template <class Row>
const Row* Find(const std::unordered_map<int32_t, Row*>& map, int32_t id, const Row* def,
                const Logger& logger, std::string_view lookup) {
  if (auto it = map.find(id); it != map.end()) return it->second;
  if (def) return def;
  logger.Write(Logger::Level::Error, "{0} failed, ID: {1}", lookup, id);
  return nullptr;
}

}  // namespace

void AreaConfigDefine::Deserialize(AreaConfigDefine& row, TableReader& reader) {
  ReadRow(row, reader);
}
void SiteConfigDefine::Deserialize(SiteConfigDefine& row, TableReader& reader) {
  ReadRow(row, reader);
}
void SubAreaConfigDefine::Deserialize(SubAreaConfigDefine& row, TableReader& reader) {
  ReadRow(row, reader);
}
void TerrainConfigDefine::Deserialize(TerrainConfigDefine& row, TableReader& reader) {
  ReadRow(row, reader);
}

void Config::Deserialize(Config& root, TableReader& reader) {
  ReadTables(root, reader);
  // Indexing waits until the lists are complete, as a growing vector would move its rows away from
  // stored pointers. A duplicate in a later table leaves the earlier maps filled.
  Index(root.AreaConfig, root._AreaConfigByID, "AreaConfig");
  Index(root.SiteConfig, root._SiteConfigByID, "SiteConfig");
  Index(root.SubAreaConfig, root._SubAreaConfigByID, "SubAreaConfig");
  Index(root.TerrainConfig, root._TerrainConfigByID, "TerrainConfig");
}

const AreaConfigDefine* Config::GetAreaConfigByID(int32_t ID, const AreaConfigDefine* def) const {
  return Find(_AreaConfigByID, ID, def, TableLogger, "GetAreaConfigByID");
}
const SiteConfigDefine* Config::GetSiteConfigByID(int32_t ID, const SiteConfigDefine* def) const {
  return Find(_SiteConfigByID, ID, def, TableLogger, "GetSiteConfigByID");
}
const SubAreaConfigDefine* Config::GetSubAreaConfigByID(int32_t ID, const SubAreaConfigDefine* def) const {
  return Find(_SubAreaConfigByID, ID, def, TableLogger, "GetSubAreaConfigByID");
}
const TerrainConfigDefine* Config::GetTerrainConfigByID(int32_t ID, const TerrainConfigDefine* def) const {
  return Find(_TerrainConfigByID, ID, def, TableLogger, "GetTerrainConfigByID");
}

void Config::Clear() {
  // This empties the lists; the maps are separate members, so a new table needs its own line below
  // and in Deserialize.
  ForEachTable(*this, [](int32_t, std::string_view, auto& rows) { rows.clear(); });
  _AreaConfigByID.clear();
  _SiteConfigByID.clear();
  _SubAreaConfigByID.clear();
  _TerrainConfigByID.clear();
}

}  // namespace table
