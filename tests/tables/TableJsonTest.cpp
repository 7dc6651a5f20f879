// The JSON form of the table sets: round trips through the binary format and input errors.

#include "tables/TableJson.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tables/TableWriter.h"

namespace table {
namespace {

using Json = nlohmann::ordered_json;

// Every field of every world row type, in declared order.
const char* kWorld = R"({
  "AreaConfig": [{"ID": 1, "ContinentID": 2, "AreaName": "Nord", "UnlockCondition": 3, "TaskLast": 4, "List": 5,
                  "award": ["gold", "村"], "FirstSubArea": 6}],
  "SiteConfig": [{"ID": 1, "SiteName": "Harbour", "SubAreaID": 2, "MarketAreaID": 3, "UnlockCondition": 4,
                  "passenger": [1, 1, 2], "terrain": 5, "Initial_level": 1, "maxLevel": 9, "levelCost": [10, 20],
                  "levelReward": [], "SiteFuntion": [7], "GoodsList": ["coal"], "NPCList": [-1],
                  "Demand": [2147483647], "DemandReward1": ["a", "b"], "SiteSize": 3, "StationTerrain": 4,
                  "Offset": ["1.5,2"]}],
  "SubAreaConfig": [{"ID": 7, "AreaID": 1, "ContinentID": 2, "order": 3, "SubAreaName": "Coast",
                     "UnlockConditon": 4, "unlockTrain": [1], "OpponentNum": 2, "TaskAreaList": 3, "UnlockLevel": 4,
                     "Icon": "icon.png", "UnlockContent": ["x"], "Item": [1, 2], "RareItem": ["r"],
                     "ItemofOrdertask": [3], "score": -20, "unlockPos": [5, 6]}],
  "TerrainConfig": [{"ID": 1, "Type": 2, "Name": "Grass", "color": [0.1, -0.5, 1, 3.4028235e38, "NaN",
                     "-Infinity"], "layers": [8, 9], "fog": 1, "fogEndType": 2, "minmap": ["m"], "minHeight": -3,
                     "noCopy": 1}]
})";

// Takes JSON through all four conversions: into a table set, into file bytes, into a second table
// set and back to JSON. The second set starts empty, so whatever the result holds has come through
// the bytes. EXPECT_EQ is used because the ASSERT macros return without a value and so do not
// compile in a function that returns one.
template <class Root>
Json RoundTrip(const Json& json) {
  Root source;
  FromJson(json, source);
  // The file is kept in a named variable because the stream reads from it until the load is done.
  std::vector<uint8_t> file = WriteTableSet(source);
  TableStream stream(file);
  Root loaded;
  EXPECT_EQ(LoadTableSet(stream, loaded), HeaderResult::Ok);
  return ToJson(loaded);
}

TEST(TableJsonTest, WorldSetSurvivesTheBinaryForm) {
  const Json input = Json::parse(kWorld);
  const Json output = RoundTrip<Config>(input);
  // JSON has no numerals for NaN and infinity, so they travel as strings. That also lets this
  // comparison succeed, since a numeric NaN is unequal to itself. The integer 1 in color comes
  // back as a float, and the JSON library compares the two as equal. The repeated 1 in passenger
  // must survive as well.
  EXPECT_EQ(output, input) << output.dump(2);
  // Floats come back as their shortest decimal, not as the nearest double.
  EXPECT_EQ(output["TerrainConfig"][0]["color"][0].dump(), "0.1");
}

TEST(TableJsonTest, ArtSetSurvivesTheBinaryForm) {
  const Json input = Json::parse(R"({"DayAndNight": [
      {"material": "Water", "param": ["_Color"], "time1": ["FFFFFF"], "time2": ["000000"], "time3": [],
       "time4": ["abcdef"]},
      {"material": "water", "param": [], "time1": [], "time2": [], "time3": [], "time4": []}]})");
  // The two materials differ in case alone and must both load without counting as duplicates. The
  // empty lists must come back as [] and not be dropped.
  EXPECT_EQ(RoundTrip<ArtConfig>(input), input);
}

TEST(TableJsonTest, MissingTablesAndFieldsTakeDefaults) {
  const Json output = RoundTrip<Config>(Json::parse(R"({"AreaConfig": [{"ID": 3}]})"));
  // Compares the text and not the parsed value, which pins the order of tables and fields too. The
  // three absent tables come back as empty arrays, and absent fields as 0, "" or [].
  EXPECT_EQ(
      output.dump(),
      R"({"AreaConfig":[{"ID":3,"ContinentID":0,"AreaName":"","UnlockCondition":0,"TaskLast":0,"List":0,)"
      R"("award":[],"FirstSubArea":0}],"SiteConfig":[],"SubAreaConfig":[],"TerrainConfig":[]})");
}

TEST(TableJsonTest, NegativeZeroFloatSurvives) {
  const Json output = RoundTrip<Config>(Json::parse(R"({"TerrainConfig": [{"color": [-0.0, 0.0]}]})"));
  // -0.0 and 0.0 compare as equal numbers, so a lost sign would go unseen in a comparison of
  // values. The text shows it.
  EXPECT_EQ(output["TerrainConfig"][0]["color"].dump(), "[-0.0,0.0]");
}

TEST(TableJsonTest, InputErrorsNameThePlace) {
  // The place in a message is built up as table, row index, field and element index, with indexes
  // from 0. The second row's "Id" gives AreaConfig[1].Id, which also shows that field names are
  // case-sensitive. The integers 2147483648 and -2147483649 lie one step outside the 32-bit range.
  // 1e39 is a valid double but above the largest float, about 3.4e38. "inf" is refused although
  // "NaN" and "-Infinity" are accepted.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"([])", "the table set must be a JSON object"},
      {R"({"Areas": []})", "Areas: unknown table"},
      {R"({"AreaConfig": {}})", "AreaConfig: expected an array of rows"},
      {R"({"AreaConfig": [1]})", "AreaConfig[0]: expected an object"},
      {R"({"AreaConfig": [{}, {"Id": 1}]})", "AreaConfig[1].Id: unknown field"},
      {R"({"AreaConfig": [{"ID": "1"}]})", "AreaConfig[0].ID: expected a 32-bit integer"},
      {R"({"AreaConfig": [{"ID": 1.5}]})", "AreaConfig[0].ID: expected a 32-bit integer"},
      {R"({"AreaConfig": [{"ID": 2147483648}]})", "AreaConfig[0].ID: expected a 32-bit integer"},
      {R"({"AreaConfig": [{"ID": -2147483649}]})", "AreaConfig[0].ID: expected a 32-bit integer"},
      {R"({"AreaConfig": [{"AreaName": 5}]})", "AreaConfig[0].AreaName: expected a string"},
      {R"({"AreaConfig": [{"award": "gold"}]})", "AreaConfig[0].award: expected an array"},
      {R"({"SiteConfig": [{"passenger": [1, null]}]})",
       "SiteConfig[0].passenger[1]: expected a 32-bit integer"},
      {R"({"TerrainConfig": [{"color": [1e39]}]})",
       "TerrainConfig[0].color[0]: expected a number in the range of a float"},
      {R"({"TerrainConfig": [{"color": ["inf"]}]})", "TerrainConfig[0].color[0]: expected a number"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    // A new set for each case keeps rows from an earlier failure out of the next one.
    Config root;
    try {
      FromJson(Json::parse(json), root);
      // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test. Bad JSON input
      // is reported as invalid_argument, unlike damaged binary files, which raise runtime_error.
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

}  // namespace
}  // namespace table
