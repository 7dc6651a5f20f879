// The art table set: colour rows, lookups by exact material name, duplicates.

#include "tables/ArtConfig.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TableTestUtil.h"
#include "tables/TableWriter.h"

namespace table {
namespace {

using test::LoggedLine;

// The stream is built over the caller's bytes and is gone when the call ends. The tests pass the
// temporary result of WriteTableSet straight in, which works because a temporary lives until the
// end of the full expression. The load fills root, so results are checked there and the return
// value reports just the header.
HeaderResult Load(const std::vector<uint8_t>& file, ArtConfig& root) {
  TableStream stream(file);
  return LoadTableSet(stream, root);
}

TEST(ArtConfigTest, ColourOverridesPerTimeOfDay) {
  ArtConfig source;
  source.DayAndNight.push_back({.material = "Water",
                                .param = {"_Color", "_FogColor"},
                                .time1 = {"FFFFFF", "000000"},
                                .time3 = {"ff8800", "112233"}});
  ArtConfig root;
  ASSERT_EQ(Load(WriteTableSet(source), root), HeaderResult::Ok);
  const DayAndNightDefine* row = root.GetDayAndNightBymaterial("Water");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->param, (std::vector<std::string>{"_Color", "_FogColor"}));
  EXPECT_EQ(row->time3, (std::vector<std::string>{"ff8800", "112233"}));
  // The source row leaves time2 and time4 unset, so they must come back empty and not pick up
  // values from their neighbours time1 and time3.
  EXPECT_TRUE(row->time2.empty() && row->time4.empty());
}

TEST(ArtConfigTest, MaterialNamesAreComparedExactly) {
  ArtConfig source;
  source.DayAndNight.push_back({.material = "Rock", .param = {"a"}});
  source.DayAndNight.push_back({.material = "rock", .param = {"b"}});
  ArtConfig root;
  ASSERT_EQ(Load(WriteTableSet(source), root), HeaderResult::Ok);
  EXPECT_EQ(root.GetDayAndNightBymaterial("Rock")->param[0], "a");
  EXPECT_EQ(root.GetDayAndNightBymaterial("rock")->param[0], "b");
  // "ROCK" matches neither row, so the lookup misses and hands back the fallback pointer itself.
  // Passing the address of row 0 makes that visible by a plain pointer comparison.
  EXPECT_EQ(root.GetDayAndNightBymaterial("ROCK", &root.DayAndNight[0]), &root.DayAndNight[0]);
}

TEST(ArtConfigTest, EmptyFileLookupsWriteTheFailureLine) {
  ArtConfig root;
  ASSERT_EQ(Load(test::FileWithBody({}), root), HeaderResult::Ok);
  EXPECT_TRUE(root.DayAndNight.empty() && root._DayAndNightBymaterial.empty());
  std::vector<LoggedLine> lines;
  test::Record(root.TableLogger, lines);
  const DayAndNightDefine fallback{.material = "fallback"};
  // A miss with a fallback logs nothing, which is why three lookups leave two lines.
  EXPECT_EQ(root.GetDayAndNightBymaterial("Grass", &fallback), &fallback);
  EXPECT_EQ(root.GetDayAndNightBymaterial("Grass"), nullptr);
  // An empty name is looked up like any other key, and its failure line ends right after the colon
  // and blank.
  EXPECT_EQ(root.GetDayAndNightBymaterial(""), nullptr);
  EXPECT_EQ(lines, (std::vector<LoggedLine>{
                       {Logger::Level::Error, "GetDayAndNightBymaterial failed, material: Grass"},
                       {Logger::Level::Error, "GetDayAndNightBymaterial failed, material: "}}));
}

TEST(ArtConfigTest, DuplicateMaterialFailsTheLoad) {
  ArtConfig source;
  source.DayAndNight.push_back({.material = "Sand"});
  source.DayAndNight.push_back({.material = "Sand"});
  ArtConfig root;
  try {
    // A repeated key is reported by an exception, not by a HeaderResult, so reaching the next line
    // is the failure.
    Load(WriteTableSet(source), root);
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "duplicate material \"Sand\" in DayAndNight");
  }
}

TEST(ArtConfigTest, ClearEmptiesListAndMap) {
  ArtConfig source;
  source.DayAndNight.push_back({.material = "Sand"});
  ArtConfig root;
  ASSERT_EQ(Load(WriteTableSet(source), root), HeaderResult::Ok);
  root.Clear();
  // Lookups hand out row pointers, so list and map have to be emptied together. An entry that
  // outlived its row would give callers a dangling pointer.
  EXPECT_TRUE(root.DayAndNight.empty() && root._DayAndNightBymaterial.empty());
  EXPECT_EQ(ArtConfig::GetBuildID(), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace table
