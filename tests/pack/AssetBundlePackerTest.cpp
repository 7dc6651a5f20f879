// Packing resource sources into asset bundles: names and layout, the stored assets, the
// manifest with its dependency order, res_version, offsets, reproducible output, stale
// bundles, copied files, refused sources, and `velmora pack res`'s packer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "PackTestSupport.h"
#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/LifecycleLog.h"
#include "engine/SpriteAtlas.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"
#include "engine/render/RenderSystem.h"
#include "formats/Md5.h"
#include "formats/ModuleNaming.h"
#include "pack/AssetBundlePacker.h"
#include "pack/BundleWriter.h"
#include "pack/ResPacker.h"
#include "support/LogCapture.h"
#include "support/TestImages.h"

using pack::AssetBundlePacker;

namespace {

namespace fs = std::filesystem;

using packtest::ReadFile;
using packtest::Snapshot;

// A width x height image of one colour.
std::string Png(int width, int height, uint8_t red = 255) {
  // Dividing by 255.0f keeps the fraction, where whole numbers would give only 0 or 1. Different
  // red values make images of the same size differ in their bytes.
  return testsupport::Png(width, height, [red](int, int) { return engine::Color{red / 255.0f, 0, 0, 1}; });
}

// Hashes the bytes as they are, for whole files. The manifest's hashes leave out a bundle's
// leading bytes, so the two differ when offsets are on.
std::string Md5(const std::string& bytes) {
  Velmora::Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}

class AssetBundlePackerTest : public ::testing::Test {
 protected:
  AssetBundlePackerTest() {
    // Tests of one process share this path, so whatever an earlier run left behind is removed
    // first.
    root = fs::temp_directory_path() / ("velmora-assetpack-" + std::to_string(::getpid()));
    fs::remove_all(root);
    src = root / "res";
    content = root / "packaged";
    // The sources form two chains: Train needs Wagon, which needs Rail, and Smoke needs the sprite
    // atlas. Train has no name of its own, so that the default from the file name can be checked.
    Source("Prefab/Train.prefab",
           R"({"dependencies": ["Prefab/ui/Wagon.prefab"], "children": [{"name": "Loco"}]})");
    Source("Prefab/ui/Wagon.prefab", R"({"name": "Wagon", "dependencies": ["Texture/Rail.png"]})");
    Source("Prefab/minMap/Mini.prefab", R"({"name": "Mini"})");
    Source("Effects/Par/Smoke.prefab",
           R"({"name": "Smoke", "dependencies": ["Sprite/UI_Common_sa.spriteatlas"]})");
    Source("Texture/Rail.png", Png(4, 2));
    Source(
        "Sprite/UI_Common_sa.spriteatlas",
        R"({"image": "common.png", "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}, {"name": "b", "rect": [2, 0, 2, 2]}]})");
    // The atlas takes this image in, so it gets no bundle of its own and is not copied either.
    Source("Sprite/common.png", Png(4, 2, 9));
    Source("notes/timetable.txt", "every 20 minutes");
    // Not valid JSON on purpose: a packer that looked into folders starting with a dot would
    // refuse the whole tree, and every test that packs would fail.
    Source(".hidden/skipped.prefab", "not JSON");
    options.platformName = "Android";
    options.resVersion = 4;
    options.packageVersion = 2;
  }
  ~AssetBundlePackerTest() override {
    // The next test uses the same paths, so bundles are closed before their files are deleted.
    engine::ContentBundle::CloseAll(true);
    fs::remove_all(root);
  }

  void Source(const std::string& path, const std::string& bytes) {
    fs::create_directories((src / path).parent_path());
    std::ofstream(src / path, std::ios::binary) << bytes;
  }
  AssetBundlePacker::Result Pack() { return AssetBundlePacker::Pack(src, content, options); }
  // The manifest's bundle is named after the platform and has no leading bytes, so it opens at 0
  // whatever options.offset says. That is needed, as the offsets of the others follow from the
  // hashes it holds.
  std::shared_ptr<engine::BundleManifest> Manifest() {
    auto bundle = engine::ContentBundle::Open((content / "Android/Android").string(), 0);
    if (!bundle) return nullptr;
    return bundle->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
  }
  std::shared_ptr<engine::ContentBundle> Open(const std::string& name,
                                              const engine::BundleManifest& manifest) {
    // The offset is worked out from the hash, not stored. options.offset must therefore still have
    // the value the bundles were packed with.
    return engine::ContentBundle::Open((content / "Android" / name).string(),
                                       ModuleNaming::BundleOffset(manifest.Hash(name), options.offset));
  }
  // Only std::runtime_error counts as a refusal; any other exception escapes and fails the test.
  void ExpectRefused(const std::string& fragment) {
    try {
      Pack();
      ADD_FAILURE() << "packed although: " << fragment;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
    }
    // Nothing may be written before every source has been checked. The check holds only in tests
    // that have not packed into content before.
    EXPECT_TRUE(Snapshot(content).empty());
  }

  testsupport::LogCapture log;  // keeps the bundles' error lines off stderr
  fs::path root, src, content;
  AssetBundlePacker::Options options;
};

TEST_F(AssetBundlePackerTest, NamesBundlesAsTheBundleModePathsExpect) {
  auto result = Pack();
  // Six sources make seven bundles because the atlas gives two, UI_Common_sa.spriteatlasab and
  // ui_common_sa.
  EXPECT_EQ(result.bundles, 7u);
  EXPECT_EQ(result.copied, 1u);
  std::vector<std::string> files;
  // The folder ui stays in ui/wagon.prefabab, while minMap and Par are dropped from mini.prefabab
  // and smoke.prefabab. The ten files are seven bundles, the copied text, the manifest and
  // res_version. Capitals sort before small letters.
  for (const auto& [name, bytes] : Snapshot(content)) files.push_back(name);
  EXPECT_EQ(files, (std::vector<std::string>{"Android/Android", "Android/UI_Common_sa.spriteatlasab",
                                             "Android/mini.prefabab", "Android/notes/timetable.txt",
                                             "Android/rail.textureab", "Android/smoke.prefabab",
                                             "Android/train.prefabab", "Android/ui/wagon.prefabab",
                                             "Android/ui_common_sa", "res_version"}));
  EXPECT_EQ(ReadFile(content / "Android/notes/timetable.txt"), "every 20 minutes");
}

TEST_F(AssetBundlePackerTest, EachBundleHoldsItsOneAssetBehindItsOffset) {
  Pack();
  auto manifest = Manifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(
      manifest->AllBundles(),
      (std::vector<std::string>{"UI_Common_sa.spriteatlasab", "mini.prefabab", "rail.textureab",
                                "smoke.prefabab", "train.prefabab", "ui/wagon.prefabab", "ui_common_sa"}));
  for (const auto& name : manifest->AllBundles()) {
    SCOPED_TRACE(name);
    std::string file = ReadFile(content / "Android" / name);
    // The same calculation that Open makes, so a reader needs only the manifest to find where the
    // archive begins.
    uint64_t offset = ModuleNaming::BundleOffset(manifest->Hash(name), true);
    EXPECT_LE(offset, 1023u);
    // The hash covers the archive alone. It has to, because the offset and the leading bytes are
    // themselves derived from it.
    EXPECT_EQ(pack::BundleWriter::Md5(std::string_view(file).substr(offset)), manifest->Hash(name));
    // The leading bytes depend only on the hash, which keeps the output the same from run to run.
    // Comparing the whole prefix also checks that its length is the offset.
    EXPECT_EQ(file.substr(0, offset), pack::BundleWriter::LeadingBytes(manifest->Hash(name)));
  }

  // The asset is looked up by its lower-case bundle name, while the object keeps the spelling of
  // the source.
  auto train = Open("train.prefabab", *manifest)->LoadAsset<engine::Template>("train");
  ASSERT_NE(train, nullptr);
  EXPECT_EQ(train->ObjectName(), "Train");  // defaulted from the file name
  // Dependencies move to the manifest when packing, so the stored description no longer has them.
  EXPECT_FALSE(train->Description().contains("dependencies"));
  EXPECT_EQ(train->Description()["children"][0]["name"], "Loco");
  EXPECT_EQ(Open("ui/wagon.prefabab", *manifest)->LoadAsset<engine::Template>("wagon")->ObjectName(),
            "Wagon");
  EXPECT_EQ(Open("rail.textureab", *manifest)->LoadAsset<engine::Texture2D>("rail")->Width(), 4);
  // Both bundles hold the same atlas under different asset names. stem() cuts the extension from
  // the first and leaves the second, which has none, as it is.
  for (const char* name : {"UI_Common_sa.spriteatlasab", "ui_common_sa"}) {
    auto atlas = Open(name, *manifest)->LoadAsset<engine::SpriteAtlas>(fs::path(name).stem().string());
    ASSERT_NE(atlas, nullptr) << name;
    EXPECT_EQ(atlas->AtlasName(), "UI_Common_sa");
    EXPECT_EQ(atlas->GetSprite("b")->Rect(), (engine::SpriteRect{2, 0, 2, 2}));
  }
}

TEST_F(AssetBundlePackerTest, TheManifestListsEveryDependencyInDependencyOrder) {
  Pack();
  auto manifest = Manifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->DirectDependencies("train.prefabab"), std::vector<std::string>{"ui/wagon.prefabab"});
  // Train names only Wagon; Rail is found through it and comes first. Loading the list from front
  // to back has each bundle's own dependencies ready before it.
  EXPECT_EQ(manifest->AllDependencies("train.prefabab"),
            (std::vector<std::string>{"rail.textureab", "ui/wagon.prefabab"}));
  // The dependency names the .spriteatlas source, and of its two bundles the one with the
  // extension is listed.
  EXPECT_EQ(manifest->AllDependencies("smoke.prefabab"),
            std::vector<std::string>{"UI_Common_sa.spriteatlasab"});
  EXPECT_TRUE(manifest->AllDependencies("rail.textureab").empty());
}

TEST_F(AssetBundlePackerTest, ResVersionListsTheMd5OfEveryFile) {
  Pack();
  auto manifest = Manifest();
  ASSERT_NE(manifest, nullptr);
  // The ordered type keeps keys as inserted, and the result is compared as text, so this order is
  // part of what is checked: bundles, copied files, then the manifest.
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
  // These are hashes of whole files, leading bytes included, unlike the hash the manifest gives
  // for the same bundle.
  for (const auto& name : manifest->AllBundles()) files[name] = Md5(ReadFile(content / "Android" / name));
  files["notes/timetable.txt"] = Md5("every 20 minutes");
  // The key "Android" is the manifest's bundle. res_version does not list itself.
  files["Android"] = Md5(ReadFile(content / "Android/Android"));
  nlohmann::ordered_json expected;
  expected["isExtractAll"] = true;
  expected["isDownloadAll"] = true;
  expected["files"] = files;
  expected["packageVersion"] = 2;
  expected["resVersion"] = 4;
  EXPECT_EQ(ReadFile(content / "res_version"), expected.dump());
}

TEST_F(AssetBundlePackerTest, WithoutOffsetsBundlesStartWithTheirArchive) {
  // Open reads the same option, so it looks for the archive in the right place below.
  options.offset = false;
  Pack();
  auto manifest = Manifest();
  ASSERT_NE(manifest, nullptr);
  // Hashing the file from its first byte gives the manifest's hash only if nothing stands before
  // the archive.
  for (const auto& name : manifest->AllBundles())
    EXPECT_EQ(pack::BundleWriter::Md5(ReadFile(content / "Android" / name)), manifest->Hash(name)) << name;
  EXPECT_NE(Open("train.prefabab", *manifest), nullptr);
}

TEST_F(AssetBundlePackerTest, OutputIsReproducibleUnchangedFilesStayAndStaleBundlesGo) {
  std::vector<std::pair<size_t, size_t>> progress;
  // Called once for each bundle, not for each file written: 7 calls against 10 files, the last
  // with 7 of 7 done.
  options.progress = [&](size_t done, size_t all) { progress.emplace_back(done, all); };
  // Seven bundles, one copied file, the manifest and res_version are all new the first time.
  EXPECT_EQ(Pack().written, 10u);
  EXPECT_EQ(progress.size(), 7u);
  EXPECT_EQ(progress.back(), (std::pair<size_t, size_t>{7, 7}));
  auto first = Snapshot(content);
  // A file whose bytes would not change is not written again, so a second run over the same
  // sources writes nothing.
  EXPECT_EQ(Pack().written, 0u);
  EXPECT_EQ(Snapshot(content), first);

  // Packing to another folder must give the same bytes, so no path of the target may get into the
  // output.
  fs::path elsewhere = root / "elsewhere";
  AssetBundlePacker::Pack(src, elsewhere, options);
  EXPECT_EQ(Snapshot(elsewhere), first);

  // Nothing depends on Mini, so removing it changes no other bundle. Only the two listings have to
  // be written anew.
  fs::remove(src / "Prefab/minMap/Mini.prefab");
  fs::remove(src / "notes/timetable.txt");
  auto result = Pack();
  EXPECT_EQ(result.removed, (std::vector<std::string>{"mini.prefabab", "notes/timetable.txt"}));
  EXPECT_FALSE(fs::exists(content / "Android/mini.prefabab"));
  EXPECT_FALSE(fs::exists(content / "Android/notes/timetable.txt"));
  EXPECT_EQ(result.written, 2u);  // the manifest and res_version

  // Files the content folder holds that no res_version listed are not the packer's to remove.
  std::ofstream(content / "Android/readme.txt") << "kept";
  // readme.txt lies among the bundles but was never packed. Removal goes by the files the previous
  // res_version listed, not by what the folder contains.
  EXPECT_TRUE(Pack().removed.empty());
  EXPECT_TRUE(fs::exists(content / "Android/readme.txt"));
}

TEST_F(AssetBundlePackerTest, RefusedSourcesWriteNothing) {
  // Templates name them.
  engine::RegisterCoreComponents();
  engine::RegisterRenderComponents();
  struct Case {
    const char* path;
    std::string bytes;
    const char* fragment;
  };
  // Each case adds one bad source to the good tree. Train.prefab in minMap clashes because that
  // folder is dropped from the bundle name. The broken JSON has 9 characters, so its end is
  // reported at column 10. The unknown "colour" and the short position come in one message, so one
  // wrong field does not hide the next. 16384 x 16384 is 268435456 pixels, four times the limit.
  // The sprite at 3 with width 2 ends at 5 in an image 4 wide. ../Texture/Rail.png exists, yet an
  // atlas may not reach outside its folder.
  const Case cases[] = {
      {"Prefab/minMap/Train.prefab", "{}", "both make the bundle train.prefabab"},
      {"Prefab/Bad.prefab", "{\"name\": ",
       "Prefab/Bad.prefab:1:10: not valid JSON: unexpected end of input; expected '[', '{', or a literal"},
      {"Prefab/Bad.prefab", "[1, 2]", "Prefab/Bad.prefab: must be a JSON object, not array"},
      {"Prefab/Bad.prefab", "{\"name\": 5}", "Prefab/Bad.prefab: name: must be a text, not 5"},
      {"Prefab/Bad.prefab", R"({"name": "Bad", "tga": "Player"})",
       "Prefab/Bad.prefab: unknown key \"tga\" (did you mean \"tag\"?)"},
      {"Prefab/Bad.prefab", R"({"children": [{"name": "c", "components": [{"type": "Camra"}]}]})",
       "Prefab/Bad.prefab: children[0].components[0].type: unknown component type \"Camra\" (did you mean "
       "\"Camera\"?)"},
      {"Prefab/Bad.prefab", R"({"components": [{"type": "Camera", "fields": {"fieldOfVeiw": 40}}]})",
       "Prefab/Bad.prefab: components[0].fields: unknown Camera field \"fieldOfVeiw\" (did you mean "
       "\"fieldOfView\"?)"},
      {"Prefab/Bad.prefab", R"({"transform": {"position": [1, 2]}, "colour": 1})",
       "Prefab/Bad.prefab: 2 problems:\n  Prefab/Bad.prefab: unknown key \"colour\"\n  Prefab/Bad.prefab: "
       "transform.position: must be a list of 3 numbers, not [1,2]"},
      {"Prefab/Bad.prefab", R"({"dependencies": ["Prefab/None.prefab"]})",
       "Prefab/None.prefab is not a resource source"},
      {"Prefab/Bad.prefab", R"({"dependencies": "Texture/Rail.png"})", "must be a list of sources"},
      {"Prefab/Loop.prefab", R"({"dependencies": ["Prefab/Loop.prefab"]})", "depends on itself"},
      {"Texture/Bad.png", "not an image",
       "image Texture/Bad.png: not a PNG or JPEG image (unknown image type)"},
      {"Texture/Huge.png", testsupport::PngClaimingSize(16384, 16384),
       "image Texture/Huge.png: 16384 x 16384 pixels, more than the 67108864 (8192 x 8192)"},
      {"Sprite/x_sa.spriteatlas", R"({"image": "none.png", "sprites": []})", "no image none.png"},
      {"Sprite/x_sa.spriteatlas", R"({"image": "../Texture/Rail.png", "sprites": []})",
       "no image ../Texture/Rail.png"},
      {"Sprite/x_sa.spriteatlas",
       R"({"image": "common.png", "sprites": [{"name": "z", "rect": [3, 0, 2, 2]}]})",
       "lies outside the atlas image"},
      {"Sprite/x_sa.spriteatlas", R"({"image": "common.png"})", "\"sprites\" must be a list"},
      {"bad\\name", "x", "bad\\name"},
      {"Android", "x", "manifest's name"},
  };
  for (const auto& c : cases) {
    // Many cases use the same path, so a failure is best told apart by the fragment in its
    // message.
    SCOPED_TRACE(c.path);
    Source(c.path, c.bytes);
    ExpectRefused(c.fragment);
    // The tree is good again after this, so each case is refused for its own fault and not for an
    // earlier one.
    fs::remove(src / c.path);
  }
  // Two sources that depend on each other.
  Source("Prefab/P.prefab", R"({"dependencies": ["Prefab/Q.prefab"]})");
  // Neither file names itself, so the loop shows only when dependencies are followed from one
  // source to the next.
  Source("Prefab/Q.prefab", R"({"dependencies": ["Prefab/P.prefab"]})");
  ExpectRefused("depends on itself");
  // A missing source folder is an error, not an empty set of resources.
  fs::remove_all(src);
  ExpectRefused("not found");
}

TEST_F(AssetBundlePackerTest, TheCommandsPackerBuildsTheSameBundlesWithOffsets) {
  // Platform, resource version and package version are the same as in the fixture's options, which
  // the comparison below depends on. Offsets are left at their default.
  auto result = pack::ResPacker::Pack(src, content, {"Android", 4, 2});
  // Counts the seven bundles and the copied file, without the manifest and res_version.
  EXPECT_EQ(result.files, 8u);
  fs::path direct = root / "direct";
  AssetBundlePacker::Pack(src, direct, options);
  EXPECT_EQ(Snapshot(content), Snapshot(direct));

  // Without offsets, as for builds with isABEncrypt off.
  pack::ResPacker::Options plain{"Android", 4, 2};
  plain.offset = false;
  pack::ResPacker::Pack(src, root / "plain", plain);
  options.offset = false;
  AssetBundlePacker::Pack(src, root / "plain-direct", options);
  EXPECT_EQ(Snapshot(root / "plain"), Snapshot(root / "plain-direct"));
  // Shows that the option changes the output at all; otherwise the comparison without offsets
  // would prove nothing.
  EXPECT_NE(Snapshot(root / "plain"), Snapshot(content));
}

}  // namespace
