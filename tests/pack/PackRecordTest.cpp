// The pack record: the digest follows the sources' names and bytes (not their time stamps or
// hidden files), and each packer's entry is kept apart, with its source relative to the
// content folder so that a moved game folder still finds its sources.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "pack/PackRecord.h"
#include "support/VelmoraProcess.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

TEST(PackRecordTest, TheDigestFollowsNamesAndBytesOnly) {
  e2e::Scratch scratch;
  const fs::path src = scratch / "scripts";
  e2e::WriteFile(src / "main.lua", "print(1)");
  e2e::WriteFile(src / "ui/panel.lua", "return {}");
  const std::string first = PackRecord::Digest(src);
  EXPECT_EQ(first.size(), 32u);

  fs::last_write_time(src / "main.lua", fs::last_write_time(src / "main.lua") + std::chrono::hours(1));
  e2e::WriteFile(src / ".editor/state", "ignored");
  e2e::WriteFile(src / ".main.lua.swp", "ignored");
  EXPECT_EQ(PackRecord::Digest(src), first) << "a touch or a hidden file is no change";

  e2e::WriteFile(src / "main.lua", "print(2)");
  const std::string edited = PackRecord::Digest(src);
  EXPECT_NE(edited, first);
  fs::rename(src / "ui/panel.lua", src / "ui/panels.lua");
  EXPECT_NE(PackRecord::Digest(src), edited);
}

TEST(PackRecordTest, EntriesAreKeptApartAndSurviveMovingTheGameFolder) {
  e2e::Scratch scratch;
  const fs::path game = scratch / "game";
  fs::create_directories(game / "scripts");
  fs::create_directories(game / "res");
  EXPECT_FALSE(PackRecord::Read(game / "packaged", "scripts"));
  PackRecord::Write(game / "packaged", "scripts", {game / "scripts", "aa", {"--no-offset"}});
  PackRecord::Write(game / "packaged", "res", {game / "res", "bb", {}});
  EXPECT_EQ(e2e::ReadFile(game / "packaged/.pack-record.json").find(scratch.path().string()),
            std::string::npos)
      << "no absolute path is recorded";

  fs::rename(game, scratch / "moved");
  const auto scripts = PackRecord::Read(scratch / "moved/packaged", "scripts");
  ASSERT_TRUE(scripts);
  EXPECT_EQ(scripts->source, scratch / "moved/scripts");
  EXPECT_EQ(scripts->digest, "aa");
  EXPECT_EQ(scripts->options, std::vector<std::string>{"--no-offset"});
  EXPECT_EQ(PackRecord::Read(scratch / "moved/packaged", "res")->digest, "bb");

  e2e::WriteFile(scratch / "moved/packaged/.pack-record.json", "{ broken");
  EXPECT_FALSE(PackRecord::Read(scratch / "moved/packaged", "scripts"));
}

}  // namespace
}  // namespace pack
