#pragma once
// The JSON form of a table set, read and written by `velmora table build|dump`:
//   { "<table>": [ { "<field>": value, ... }, ... ], ... }
// one array per table under the root's list name, in table order, and per row every field
// by name in declared order. Values: 32-bit integer fields are JSON integers, float fields
// numbers (or "NaN", "Infinity", "-Infinity"), string fields strings, list fields arrays of
// those. On input a missing table is empty and a missing field keeps its default.

#include <nlohmann/json.hpp>

#include "tables/ArtConfig.h"
#include "tables/Config.h"

namespace table {

nlohmann::ordered_json ToJson(const Config& root);
nlohmann::ordered_json ToJson(const ArtConfig& root);

// Appends the rows to the root's lists (the maps are not touched). Throws
// std::invalid_argument naming the place, such as
// "SiteConfig[2].passenger[1]: expected a 32-bit integer".
void FromJson(const nlohmann::ordered_json& json, Config& root);
void FromJson(const nlohmann::ordered_json& json, ArtConfig& root);

}  // namespace table
