// Writing bundles: reproducible archives, leading bytes by the offset rule, what the engine
// reads back, and manifests with their dependency lists.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "formats/ModuleNaming.h"
#include "pack/BundleWriter.h"

using engine::AssetType;
using pack::BundleAsset;
using pack::BundleWriter;

namespace {

namespace fs = std::filesystem;

// Builds archives, bundles and manifests in memory with BundleWriter, then writes some of them to
// a temporary folder and opens them through the engine. One group of tests compares bytes and
// hashes directly, another loads the assets back, and a third expects std::invalid_argument for
// input that has to be refused. An archive is the plain asset container, and a bundle is that
// archive with optional leading bytes in front. The hash covers the archive alone, so it can be
// used to work out how many bytes to skip on opening.
class BundleWriterTest : public ::testing::Test {
 protected:
  BundleWriterTest() {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir = fs::temp_directory_path() / ("velmora-writer-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~BundleWriterTest() override {
    // Tests leave bundles open, so they are closed before their files are removed.
    engine::ContentBundle::CloseAll(false);
    fs::remove_all(dir);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir;
};

// The edge cases are a name with a non-ASCII character, 3000 bytes of repeated content, and an
// asset with no bytes at all, which must still be found when loaded.
const std::vector<BundleAsset> kAssets = {
    {"main.bytes", AssetType::Text, "return 1"},
    {"ui/Panel.json", AssetType::Template, "{\"name\":\"Panel\"}"},
    {"b\xc3\xa4r.bytes", AssetType::Text, std::string(3000, 'x')},
    {"none.bytes", AssetType::Text, ""},
};

TEST_F(BundleWriterTest, TheSameAssetsGiveTheSameBytes) {
  EXPECT_EQ(BundleWriter::Archive(kAssets), BundleWriter::Archive(kAssets));
  auto first = BundleWriter::Bundle(kAssets, true);
  auto second = BundleWriter::Bundle(kAssets, true);
  EXPECT_EQ(first.file, second.file);
  auto changed = kAssets;
  changed[0].bytes = "return 2";
  EXPECT_NE(BundleWriter::Bundle(changed, true).hash, first.hash);
}

TEST_F(BundleWriterTest, LeadingBytesFollowTheOffsetRuleForTheArchiveHash) {
  // Vary the content until the rule gives a non-zero offset, so that the test means something.
  std::vector<BundleAsset> assets = {{"main.bytes", AssetType::Text, ""}};
  pack::BuiltBundle built;
  uint64_t offset = 0;
  // Some hashes give offset 0, which would leave the checks below nothing to look at. The loop
  // stops at the first content with a non-zero offset, and assets, built and offset all keep the
  // values of that last round.
  for (int i = 0; offset == 0; ++i) {
    assets[0].bytes = "return " + std::to_string(i);
    built = BundleWriter::Bundle(assets, true);
    offset = ModuleNaming::BundleOffset(built.hash, true);
  }
  const std::string archive = BundleWriter::Archive(assets);
  EXPECT_EQ(built.hash, BundleWriter::Md5(archive));
  ASSERT_EQ(built.file.size(), offset + archive.size());
  EXPECT_EQ(built.file.substr(offset), archive);
  // The leading bytes repeat the 16 bytes of the hash for as long as the offset needs: byte 3 is
  // hash byte 3, and byte 17 is hash byte 1 again.
  for (size_t i = 0; i < offset; ++i)
    EXPECT_EQ(static_cast<uint8_t>(built.file[i]), built.hash.bytes[i % 16]);

  auto plain = BundleWriter::Bundle(assets, false);
  EXPECT_EQ(plain.file, archive);
  EXPECT_EQ(plain.hash, built.hash);

  auto bundle = engine::ContentBundle::Open(Write("x.sc", built.file), offset);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<engine::TextAsset>("main.bytes")->Bytes(), assets[0].bytes);
}

TEST_F(BundleWriterTest, TheEngineReadsBackEveryAssetWithItsType) {
  auto bundle = engine::ContentBundle::Open(Write("a.ab", BundleWriter::Archive(kAssets)), 0);
  ASSERT_NE(bundle, nullptr);
  for (const auto& asset : kAssets) {
    SCOPED_TRACE(asset.name);
    if (asset.type == AssetType::Text) {
      auto text = bundle->LoadAsset<engine::TextAsset>(asset.name);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->Bytes(), asset.bytes);
    }
    // A lookup has to match the type as well as the name, so asking for an existing name under
    // either of the other two types gives null.
    for (auto other : {AssetType::Text, AssetType::Template, AssetType::Manifest}) {
      if (other != asset.type) {
        EXPECT_EQ(bundle->LoadAsset(asset.name, other), nullptr);
      }
    }
  }
}

TEST_F(BundleWriterTest, ArchivesWithoutAssetsOrWithBadNamesAreRefused) {
  // In order: no assets, an empty name, a name ending in a slash, one name used twice, and a name
  // of 70000 characters. The repeated name has two different types, so names must be unique
  // whatever the type.
  const std::vector<std::vector<BundleAsset>> bad = {
      {},
      {{"", AssetType::Text, "x"}},
      {{"dir/", AssetType::Text, "x"}},
      {{"a", AssetType::Text, "x"}, {"a", AssetType::Texture, "y"}},
      {{std::string(70000, 'n'), AssetType::Text, "x"}},
  };
  for (const auto& assets : bad) EXPECT_THROW(BundleWriter::Archive(assets), std::invalid_argument);
}

TEST_F(BundleWriterTest, ManifestListsBundlesInOrderWithAllTheirDependencies) {
  using engine::Hash128;
  // The dependencies form a diamond: a.ab needs b.ab and d.ab, and both need c.ab. Following b.ab
  // first gives c.ab, b.ab; d.ab then adds only itself, because c.ab is already listed.
  const std::vector<pack::ManifestBundle> bundles = {
      {"a.ab", Hash128::FromWords(1, 0, 0, 0), {"b.ab", "d.ab"}},
      {"b.ab", Hash128::FromWords(2, 0, 0, 0), {"c.ab"}},
      {"c.ab", Hash128::FromWords(3, 0, 0, 0), {}},
      {"d.ab", Hash128::FromWords(4, 0, 0, 0), {"c.ab"}},
  };
  const std::string file = BundleWriter::Manifest(bundles);
  EXPECT_EQ(file, BundleWriter::Manifest(bundles));
  // No leading bytes: the manifest opens at 0.
  auto bundle = engine::ContentBundle::Open(Write("Android", file), 0);
  ASSERT_NE(bundle, nullptr);
  auto manifest = bundle->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
  ASSERT_NE(manifest, nullptr);
  // The manifest is queried after this, so it must stay usable once its bundle is closed with
  // false.
  bundle->Close(false);
  EXPECT_EQ(manifest->AllBundles(), (std::vector<std::string>{"a.ab", "b.ab", "c.ab", "d.ab"}));
  EXPECT_EQ(manifest->Hash("d.ab"), Hash128::FromWords(4, 0, 0, 0));
  EXPECT_EQ(manifest->DirectDependencies("a.ab"), (std::vector<std::string>{"b.ab", "d.ab"}));
  // Each dependency comes after the ones it depends on; a shared one is listed once.
  EXPECT_EQ(manifest->AllDependencies("a.ab"), (std::vector<std::string>{"c.ab", "b.ab", "d.ab"}));
  EXPECT_EQ(manifest->AllDependencies("b.ab"), (std::vector<std::string>{"c.ab"}));
  EXPECT_TRUE(manifest->AllDependencies("c.ab").empty());
}

TEST_F(BundleWriterTest, ManifestsWithUnknownRepeatedOrCircularDependenciesAreRefused) {
  // In order: a dependency that is not in the list, the same bundle twice, a bundle that depends
  // on itself, and a circle through three bundles.
  const std::vector<std::vector<pack::ManifestBundle>> bad = {
      {{"a.ab", {}, {"missing.ab"}}},
      {{"a.ab", {}, {}}, {"a.ab", {}, {}}},
      {{"a.ab", {}, {"a.ab"}}},
      {{"a.ab", {}, {"b.ab"}}, {"b.ab", {}, {"c.ab"}}, {"c.ab", {}, {"a.ab"}}},
  };
  for (const auto& bundles : bad) EXPECT_THROW(BundleWriter::Manifest(bundles), std::invalid_argument);
}

// The other tests compare Md5 only with its own results, so fixed digests are needed to show that
// it is the standard algorithm.
TEST(Md5Test, DigestsMatchKnownValues) {
  EXPECT_EQ(BundleWriter::Md5("").ToString(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(BundleWriter::Md5("abc").ToString(), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
