// The world table set: rows, lookups and their failure lines, duplicates, Clear.

#include "tables/Config.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TableTestUtil.h"
#include "tables/TableJson.h"
#include "tables/TableWriter.h"

namespace table {
namespace {

using test::Bytes;
using test::FileWithBody;
using test::LoggedLine;

HeaderResult Load(const std::vector<uint8_t>& file, Config& root) {
  TableStream stream(file);
  return LoadTableSet(stream, root);
}

// Gives each table at least one row. ID 1 is used in three of the tables, passenger is
// deliberately unsorted as {3, 1, 2} so that a change of order would show, and the second area
// leaves ContinentID at its default.
Config SampleSet() {
  Config root;
  root.AreaConfig.push_back({.ID = 1, .ContinentID = 2, .AreaName = "North", .award = {"gold", "silver"}});
  root.AreaConfig.push_back({.ID = 2, .AreaName = "South"});
  root.SiteConfig.push_back({.ID = 1, .SiteName = "Harbour", .passenger = {3, 1, 2}, .Offset = {"1,2"}});
  root.SubAreaConfig.push_back({.ID = 10, .AreaID = 1, .SubAreaName = "Coast", .unlockPos = {4, 5}});
  root.TerrainConfig.push_back({.ID = 1, .Name = "Grass", .color = {0.1f, 0.5f, 1.0f}, .layers = {8}});
  return root;
}

TEST(ConfigTest, ReadsEveryTableAndIndexesItByID) {
  Config root;
  ASSERT_EQ(Load(WriteTableSet(SampleSet()), root), HeaderResult::Ok);
  // Comparing the JSON forms checks the fields and the row order of all four tables in one step.
  EXPECT_EQ(ToJson(root), ToJson(SampleSet()));
  // Equal IDs in different tables are fine.
  EXPECT_EQ(root.GetAreaConfigByID(1)->AreaName, "North");
  EXPECT_EQ(root.GetSiteConfigByID(1)->SiteName, "Harbour");
  EXPECT_EQ(root.GetSubAreaConfigByID(10)->SubAreaName, "Coast");
  EXPECT_EQ(root.GetTerrainConfigByID(1)->Name, "Grass");
  // The lookup must return the address of the row inside the list, not of a copy, so the pointer
  // stays valid just as long as that list is left unchanged.
  EXPECT_EQ(root.GetAreaConfigByID(2), &root.AreaConfig[1]);
}

TEST(ConfigTest, FileWithOnlyTerrainRows) {
  Config source;
  source.TerrainConfig.push_back({.ID = 4});
  source.TerrainConfig.push_back({.ID = 9});
  Config root;
  ASSERT_EQ(Load(WriteTableSet(source), root), HeaderResult::Ok);
  EXPECT_TRUE(root.AreaConfig.empty() && root.SiteConfig.empty() && root.SubAreaConfig.empty());
  // With no rows before them, the terrain rows must still land in their own list and map. The tag
  // in front of each record selects the table, not its place in the file.
  EXPECT_EQ(root._TerrainConfigByID.size(), 2u);
  EXPECT_EQ(root.GetTerrainConfigByID(9), &root.TerrainConfig[1]);
}

TEST(ConfigTest, ListFieldRepeatsAndScalarFieldOverwrites) {
  // The row is put together by hand to mix the fields in an order a row struct cannot express.
  // Field 5 (passenger) appears three times with 30, 10 and 20, and field 1 (SiteName) twice in
  // between. Each passenger tag appends one element, giving {30, 10, 20}, while the second name
  // replaces the first.
  Bytes row;
  row.I32(MakeTag(TypeCode::Int32, 5))
      .I32(30)
      .I32(MakeTag(TypeCode::String, 1))
      .Str("first")
      .I32(MakeTag(TypeCode::Int32, 5))
      .I32(10)
      .I32(MakeTag(TypeCode::String, 1))
      .Str("second")
      .I32(MakeTag(TypeCode::Int32, 5))
      .I32(20);
  Config root;
  // A record is the table's row tag, the byte count of the fields, then the fields. Here the count
  // is 51: five tags and three integers take 32 bytes, "first" takes 4 + 5 and "second" 4 + 6.
  ASSERT_EQ(
      Load(FileWithBody(
               Bytes().I32(RowTag(1)).I32(static_cast<int32_t>(row.bytes.size())).Append(row.bytes).bytes),
           root),
      HeaderResult::Ok);
  ASSERT_EQ(root.SiteConfig.size(), 1u);
  EXPECT_EQ(root.SiteConfig[0].passenger, (std::vector<int32_t>{30, 10, 20}));
  EXPECT_EQ(root.SiteConfig[0].SiteName, "second");
}

TEST(ConfigTest, LookupsWithAndWithoutDefault) {
  Config root;
  ASSERT_EQ(Load(WriteTableSet(SampleSet()), root), HeaderResult::Ok);
  std::vector<LoggedLine> lines, second;
  // Both vectors are attached to the same logger, so each failure line must reach both of them. A
  // second output adds to the first and does not replace it.
  test::Record(root.TableLogger, lines);
  test::Record(root.TableLogger, second);

  const AreaConfigDefine area{.ID = -1};
  const SiteConfigDefine site{.ID = -1};
  const SubAreaConfigDefine subArea{.ID = -1};
  const TerrainConfigDefine terrain{.ID = -1};
  EXPECT_EQ(root.GetAreaConfigByID(77, &area), &area);
  EXPECT_EQ(root.GetSiteConfigByID(77, &site), &site);
  EXPECT_EQ(root.GetSubAreaConfigByID(77, &subArea), &subArea);
  EXPECT_EQ(root.GetTerrainConfigByID(77, &terrain), &terrain);
  // A caller that supplies a default has planned for the miss, so the four lookups above must not
  // log.
  EXPECT_TRUE(lines.empty());

  EXPECT_EQ(root.GetAreaConfigByID(77), nullptr);
  EXPECT_EQ(root.GetSiteConfigByID(-3), nullptr);
  EXPECT_EQ(root.GetSubAreaConfigByID(0), nullptr);
  EXPECT_EQ(root.GetTerrainConfigByID(2147483647), nullptr);
  const std::vector<LoggedLine> expected = {
      {Logger::Level::Error, "GetAreaConfigByID failed, ID: 77"},
      {Logger::Level::Error, "GetSiteConfigByID failed, ID: -3"},
      {Logger::Level::Error, "GetSubAreaConfigByID failed, ID: 0"},
      {Logger::Level::Error, "GetTerrainConfigByID failed, ID: 2147483647"},
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(second, expected);
  // Pins the numeric value of the level, so that reordering the enum is noticed.
  EXPECT_EQ(static_cast<int>(Logger::Level::Error), 3);
}

TEST(ConfigTest, LookupOfIDZeroInAnEmptyTable) {
  Config root;
  ASSERT_EQ(Load(FileWithBody({}), root), HeaderResult::Ok);
  std::vector<LoggedLine> lines;
  test::Record(root.TableLogger, lines);
  // Zero is also the ID of a row that stores none, so a miss on 0 must be reported like any other
  // and not be taken for a default row.
  EXPECT_EQ(root.GetAreaConfigByID(0), nullptr);
  EXPECT_EQ(lines, (std::vector<LoggedLine>{{Logger::Level::Error, "GetAreaConfigByID failed, ID: 0"}}));
}

TEST(ConfigTest, DuplicateIDFailsTheLoad) {
  Config source = SampleSet();
  // This row keeps the two rows with ID 1 apart, so the check cannot get by with comparing
  // neighbours.
  source.SiteConfig.push_back({.ID = 5});
  source.SiteConfig.push_back({.ID = 1, .SiteName = "again"});
  Config root;
  try {
    Load(WriteTableSet(source), root);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "duplicate ID 1 in SiteConfig");
  }
  // Rows read before the failure stay; the area map was filled before the site map.
  EXPECT_EQ(root.SiteConfig.size(), 3u);
  EXPECT_EQ(root._AreaConfigByID.size(), 2u);
}

TEST(ConfigTest, ClearThenDeserializeAgainGivesTheSameContent) {
  std::vector<uint8_t> file = WriteTableSet(SampleSet());
  Config root;
  std::vector<LoggedLine> lines;
  test::Record(root.TableLogger, lines);
  // The reload below works because Clear runs in between; a second load into a filled set appends
  // rows and fails on the repeated IDs.
  ASSERT_EQ(Load(file, root), HeaderResult::Ok);
  auto first = ToJson(root);
  root.Clear();
  EXPECT_TRUE(root.AreaConfig.empty() && root._AreaConfigByID.empty() && root._TerrainConfigByID.empty());
  ASSERT_EQ(Load(file, root), HeaderResult::Ok);
  EXPECT_EQ(ToJson(root), first);
  // After the reload the map must point at the new rows. An entry kept from the first load would
  // hold an old address.
  EXPECT_EQ(root.GetSubAreaConfigByID(10), &root.SubAreaConfig[0]);
  // The logger and its outputs stay.
  root.GetAreaConfigByID(3);
  // The one line comes from the lookup of ID 3. The two loads and the successful lookup of ID 10
  // add none.
  EXPECT_EQ(lines.size(), 1u);
}

TEST(ConfigTest, DeserializeWithoutClearFindsTheRowsTwice) {
  std::vector<uint8_t> file = WriteTableSet(SampleSet());
  Config root;
  ASSERT_EQ(Load(file, root), HeaderResult::Ok);
  // The second load appends to the lists, so the areas have the IDs 1, 2, 1, 2 when the map is
  // built, and the repeated 1 makes it throw.
  EXPECT_THROW(Load(file, root), std::runtime_error);
  // Every entry left in the maps still points into the lists.
  for (const auto& [id, row] : root._AreaConfigByID) {
    EXPECT_GE(row, root.AreaConfig.data());
    EXPECT_LT(row, root.AreaConfig.data() + root.AreaConfig.size());
  }
}

TEST(ConfigTest, BuildID) {
  EXPECT_EQ(Config::GetBuildID(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace table
