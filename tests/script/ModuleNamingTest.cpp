// The module key rule and the bundle offset rule.

#include <gtest/gtest.h>

#include <random>

#include "formats/ModuleNaming.h"

namespace {

// Checks the naming functions that turn a module name into a bundle key and an asset name, and the
// one that turns a bundle's hash into its offset. They depend on their arguments alone, so tables
// of inputs and results are enough, with a run of random hashes for the range.
TEST(ModuleNamingTest, ModuleNamesMapToBundleKeysAndAssetNames) {
  struct Case {
    const char* module;
    const char* key;
    const char* asset;
  };
  // The key is "l_" and the whole name in lower case with "/" as "_"; the asset is the part after
  // the last "/", its case kept, and ".bytes". Main and main thus share a key but not an asset.
  const Case cases[] = {
      {"main", "l_main", "main.bytes"},
      {"ui/uimanager", "l_ui_uimanager", "uimanager.bytes"},
      {"UI/LoadingPanel", "l_ui_loadingpanel", "LoadingPanel.bytes"},
      {"uigencode/loading/ui/loadingpanel", "l_uigencode_loading_ui_loadingpanel", "loadingpanel.bytes"},
      {"ui.uimanager", "l_ui.uimanager", "ui.uimanager.bytes"},  // dots do not separate
      {"Main", "l_main", "Main.bytes"},
      // The ends of the upper-case range, and the characters just outside it.
      {"Zone/Area", "l_zone_area", "Area.bytes"},
      {"AZ/ZA", "l_az_za", "ZA.bytes"},
      {"@[/`{", "l_@[_`{", "`{.bytes"},
      {"/main", "l_/main", "/main.bytes"},  // a leading "/" does not split
      {"a//b", "l_a__b", "b.bytes"},
      {"ui/", "l_ui_", ".bytes"},
      {"", "l_", ".bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    EXPECT_EQ(ModuleNaming::BundleKey(c.module), c.key);
    EXPECT_EQ(ModuleNaming::AssetName(c.module), c.asset);
  }
}

TEST(ModuleNamingTest, TheKeyBufferIsReusedWithoutReallocating) {
  std::string key;
  key.reserve(256);
  const char* data = key.data();
  ModuleNaming::BundleKey("uigencode/loading/ui/loadingpanel", key);
  EXPECT_EQ(key, "l_uigencode_loading_ui_loadingpanel");
  ModuleNaming::BundleKey("main", key);
  EXPECT_EQ(key, "l_main");
  // The same address after a long and a short name shows that the buffer was never replaced.
  EXPECT_EQ(key.data(), data);
  EXPECT_GE(key.capacity(), 256u);
}

TEST(ModuleNamingTest, BundleOffsetFollowsTheHashWords) {
  using engine::Hash128;
  struct Case {
    Hash128 hash;
    uint64_t offset;
  };
  // The words become one signed h by XOR, then v = h ^ (h >> 16), modulo 1024. For 2^20 + 5 the
  // shift gives 16, and 5 ^ 16 = 21. The shift copies the sign, so v is never negative.
  const Case cases[] = {
      {Hash128::FromWords((1u << 20) + 5, 0, 0, 0), 21},  // v = 2^20 + 21
      {Hash128::FromWords(0x80000001u, 0, 0, 0), 1},      // h = -2^31 + 1, v = 2^31 - 2^15 + 1
      // The four words are combined by XOR before the fold.
      {Hash128::FromWords(0x12340000u, 0x12340000u, 0, (1u << 20) + 5), 21},
      {Hash128::FromWords(0xdeadbeefu, 0xdeadbeefu, 0x0badf00du, 0x0badf00du), 0},
      {Hash128::FromWords(0xffffffffu, 0, 0, 0), 0},  // h = -1: v = -1 ^ -1
      {Hash128::FromWords(0x000003ffu, 0, 0, 0), 1023},
      {Hash128::FromWords(0x7fffffffu, 0, 0, 0), (0x7fffffffu ^ 0x7fffu) % 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hash.ToString());
    EXPECT_EQ(ModuleNaming::BundleOffset(c.hash, true), c.offset);
    EXPECT_EQ(ModuleNaming::BundleOffset(c.hash, false), 0u);
  }
}

TEST(ModuleNamingTest, BundleOffsetsStayBelow1024) {
  // A fixed seed repeats the same hashes in each run.
  std::mt19937 random(7);
  for (int i = 0; i < 10000; ++i) {
    auto hash = engine::Hash128::FromWords(random(), random(), random(), random());
    EXPECT_LT(ModuleNaming::BundleOffset(hash, true), 1024u);
  }
}

}  // namespace
