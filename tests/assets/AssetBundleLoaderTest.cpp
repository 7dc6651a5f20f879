// The bundle loader against packed fixture bundles: synchronous and asynchronous loads, the
// holds of a dependency chain, the shared registry, file resolution, offsets, unloading, and
// bundles that cannot be opened.

#include "assets/AssetBundleLoader.h"

#include <gtest/gtest.h>

#include <map>

#include "AssetsTestSupport.h"
#include "common/CommonConfigs.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "pack/BundleWriter.h"

using assettest::Fixture;
using engine::AssetType;

namespace {

using Counts = std::map<std::string, int32_t>;

// Checks the loader mainly through its registry: tests start loads on a host component, step the
// player until the callback has run, and compare the holds per bundle before, during and after.
class AssetBundleLoaderTest : public ::testing::Test {
 protected:
  AssetBundleLoaderTest() {
    Fixture();
    engine::World::Get().Reset();
    // Asynchronous loads are routines and need a component to run on; this plain one does nothing
    // else.
    host = engine::SceneObject::Create("host")->AddComponent<engine::Component>();
  }
  // Puts back the process-wide settings that tests change: the encryption flag, the packaged root
  // and the persistent folder. That folder is emptied because a copy left in it would win over the
  // packaged bundle in the next test.
  ~AssetBundleLoaderTest() override {
    engine::World::Get().Reset();
    engine::ContentBundle::CloseAll(true);
    CommonConfigs::isABEncrypt = true;
    CommonConfigs::StreamingAssetABRootPath() = (Fixture().packaged / "Android").string();
    std::filesystem::remove_all(Fixture().persistent / "Android");
    std::filesystem::create_directories(Fixture().persistent / "Android");
  }

  // A snapshot of the registry as bundle name to hold count. A fully released bundle leaves the
  // registry, so the tests expect an empty map and not zeros.
  Counts Holds() const {
    Counts counts;
    for (const auto& [name, record] : loader.assetBundleDict) counts[name] = record->refCount;
    return counts;
  }
  // Starts an asynchronous load; the result lands in `slot` and `done` turns true.
  void Load(const std::string& name, AssetType type, std::shared_ptr<engine::Asset>& slot, bool& done) {
    // The callback keeps references to the caller's variables, so they must outlive the load; the
    // tests step until done before leaving their scope. The routine runs up to its first wait
    // inside this call, which is why holds can be checked straight after it.
    host->StartRoutine(loader.LoadAssetAsync(name, type, [&slot, &done](std::shared_ptr<engine::Asset> a) {
      slot = std::move(a);
      done = true;
    }));
  }

  // Collects the engine's log so that a test can count messages of failed opens.
  assettest::LogCapture log;
  engine::Player player{engine::Player::Settings{}};
  // Owned by the world, and therefore invalid once the world is reset.
  engine::Component* host;
  AssetBundleLoader loader;
};

// A second loader must not replace the manifest: the same pointer before and after shows that it
// is shared.
TEST_F(AssetBundleLoaderTest, TheManifestIsLoadedOnceForEveryLoader) {
  auto manifest = AssetBundleLoader::manifest();
  ASSERT_NE(manifest, nullptr);
  AssetBundleLoader another;
  EXPECT_EQ(AssetBundleLoader::manifest(), manifest);
  EXPECT_TRUE(manifest->Contains("a.prefabab"));
}

// A synchronous load takes its holds, reads the asset and gives the holds back before it returns,
// so the registry is empty after every call, whether it succeeded or failed.
TEST_F(AssetBundleLoaderTest, ASynchronousLoadHoldsTheBundleAndItsDependenciesOnlyWhileItRuns) {
  auto a = std::dynamic_pointer_cast<engine::Template>(loader.LoadAsset("a.prefabab", AssetType::Template));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ObjectName(), "A");
  EXPECT_TRUE(loader.assetBundleDict.empty());
  EXPECT_EQ(engine::ContentBundle::OpenCount(), 0u);
  EXPECT_FALSE(a->IsDestroyed());  // the asset outlives its bundle

  auto texture =
      std::dynamic_pointer_cast<engine::Texture2D>(loader.LoadAsset("plain.textureab", AssetType::Texture));
  // The width of 5 identifies the packaged image; a later test uses one 7 wide to tell the two
  // copies apart.
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 5);
  // Another type under the main name, or a bundle nobody packed: nothing, and nothing held.
  EXPECT_EQ(loader.LoadAsset("a.prefabab", AssetType::Texture), nullptr);
  EXPECT_EQ(loader.LoadAsset("nothing.prefabab", AssetType::Template), nullptr);
  // A file that exists but cannot be read as a bundle ends the same way as a missing one: null and
  // no holds.
  EXPECT_EQ(loader.LoadAsset("corrupt.prefabab", AssetType::Template), nullptr);
  EXPECT_TRUE(loader.assetBundleDict.empty());
}

// Bundle a needs b and c, and b needs c. c stands in the lists of both a and b and so collects two
// holds, while a and b have one each.
TEST_F(AssetBundleLoaderTest, AnAsynchronousLoadOfAChainHoldsEachBundleOncePerListItStandsIn) {
  std::shared_ptr<engine::Asset> asset;
  bool done = false;
  Counts atCallback;
  host->StartRoutine(
      loader.LoadAssetAsync("a.prefabab", AssetType::Template, [&](std::shared_ptr<engine::Asset> a) {
        // The counts are taken inside the callback because the load releases its holds right after
        // it.
        atCallback = Holds();
        asset = std::move(a);
        done = true;
      }));
  // Registered at once, in the frame the load starts, with the first dependency opening.
  EXPECT_EQ(Holds(), (Counts{{"a.prefabab", 1}, {"c.textureab", 1}}));
  // The record exists from the start so that other requests can find it, but its bundle stays null
  // until the opening has finished.
  EXPECT_EQ(loader.assetBundleDict.at("a.prefabab")->assetBundle, nullptr);
  Counts most;
  ASSERT_TRUE(assettest::StepUntil(player, [&] {
    // Keeps the highest count seen for each bundle over all frames, so a brief extra hold would
    // show even if it was given back before the callback.
    for (const auto& [name, count] : Holds()) most[name] = std::max(most[name], count);
    return done;
  }));
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(atCallback, (Counts{{"a.prefabab", 1}, {"b.prefabab", 1}, {"c.textureab", 2}}));
  // The peak equals the counts at the callback: nothing was held more often on the way there.
  EXPECT_EQ(most, atCallback);
  EXPECT_TRUE(Holds().empty());
  EXPECT_EQ(engine::ContentBundle::OpenCount(), 0u);
  EXPECT_FALSE(asset->IsDestroyed());
}

// The second request finds the first one's record and waits for its opening. It takes its own
// holds only when the bundle is ready.
TEST_F(AssetBundleLoaderTest, TwoLoadsOfOneBundleInOneFrameShareItsOpening) {
  std::shared_ptr<engine::Asset> first, second;
  bool firstDone = false, secondDone = false;
  Load("b.prefabab", AssetType::Template, first, firstDone);
  Load("b.prefabab", AssetType::Template, second, secondDone);
  EXPECT_EQ(Holds(), (Counts{{"b.prefabab", 1}, {"c.textureab", 1}}));  // the second only waits
  size_t mostOpen = 0;
  Counts most;
  ASSERT_TRUE(assettest::StepUntil(player, [&] {
    // Open bundles are counted apart from holds. With two holds on each of b and c, this still has
    // to peak at 2, not 4, because each file is opened once.
    mostOpen = std::max(mostOpen, engine::ContentBundle::OpenCount());
    for (const auto& [name, count] : Holds()) most[name] = std::max(most[name], count);
    return firstDone && secondDone;
  }));
  ASSERT_NE(first, nullptr);
  // Comparing the pointers proves that both callers received the same object and not two equal
  // copies.
  EXPECT_EQ(first, second);  // one handle, one asset
  // The second held the first's handle: two holds at once, two bundles open.
  EXPECT_EQ(most, (Counts{{"b.prefabab", 2}, {"c.textureab", 2}}));
  EXPECT_EQ(mostOpen, 2u);
  EXPECT_TRUE(Holds().empty());
}

// A synchronous call cannot wait for an opening that needs further frames, so it returns null. It
// must also leave the pending load's holds alone, or that load would lose its bundle.
TEST_F(AssetBundleLoaderTest, ASynchronousLoadOfABundleStillOpeningGivesNothingAndLeavesTheCounts) {
  std::shared_ptr<engine::Asset> asset;
  bool done = false;
  Load("a.prefabab", AssetType::Template, asset, done);
  // Taken while the load is pending, to show that the refused call neither adds nor drops a hold.
  Counts before = Holds();
  EXPECT_EQ(loader.LoadAsset("a.prefabab", AssetType::Template), nullptr);
  EXPECT_EQ(Holds(), before);
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  EXPECT_NE(asset, nullptr);
  // The refused call did not disturb the first load, which finishes and releases as usual.
  EXPECT_TRUE(Holds().empty());
}

// The persistent image is 7 wide and the packaged one 5, so the width tells which file was read.
TEST_F(AssetBundleLoaderTest, APersistentCopyWinsOverThePackagedOne) {
  // A different image behind the leading bytes the manifest's hash asks for.
  const std::string name = "plain.textureab";
  std::string archive = pack::BundleWriter::Archive({{"plain", AssetType::Texture, assettest::Png(7, 3)}});
  // The loader skips a number of bytes derived from the manifest's hash, so the prefix is made
  // from that same hash; with another length the archive would not be found where the loader
  // looks.
  assettest::WriteFile(Fixture().Persistent(name),
                       pack::BundleWriter::LeadingBytes(Fixture().manifest->Hash(name)) + archive);
  auto persistent = std::dynamic_pointer_cast<engine::Texture2D>(loader.LoadAsset(name, AssetType::Texture));
  ASSERT_NE(persistent, nullptr);
  EXPECT_EQ(persistent->Width(), 7);

  std::shared_ptr<engine::Asset> asset;
  bool done = false;
  Load(name, AssetType::Texture, asset, done);
  // The record is registered as soon as the load starts, so its path can be checked before a
  // single frame has run.
  EXPECT_EQ(loader.assetBundleDict.at(name)->path, Fixture().Persistent(name).string());
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  EXPECT_EQ(std::dynamic_pointer_cast<engine::Texture2D>(asset)->Width(), 7);

  // The choice is made anew for each load: once the persistent file is gone, the next call returns
  // to the packaged image.
  std::filesystem::remove(Fixture().Persistent(name));
  EXPECT_EQ(std::dynamic_pointer_cast<engine::Texture2D>(loader.LoadAsset(name, AssetType::Texture))->Width(),
            5);
}

// The flag and the set of files must agree. Packaged files load with isABEncrypt on and plain
// files with it off; the two mixed cases fail. In other words, a case loads exactly when encrypt
// and plainSet differ.
TEST_F(AssetBundleLoaderTest, OffsetsFollowIsABEncryptBothWays) {
  // A bundle whose offset is not 0, so that a wrong offset shows.
  std::string name;
  // ghost and corrupt are left out because they fail at every offset and would hide the
  // difference.
  for (const auto& candidate : Fixture().manifest->AllBundles())
    if (candidate != "ghost.prefabab" && candidate != "corrupt.prefabab" &&
        Fixture().Offset(candidate) != 0) {
      name = candidate;
      break;
    }
  ASSERT_FALSE(name.empty());
  // The type must match the bundle, as a wrong one gives null too. It is read from the name's
  // ending, and what is neither a prefab nor a texture is taken as a sprite atlas.
  const AssetType type = name.ends_with(".prefabab")    ? AssetType::Template
                         : name.ends_with(".textureab") ? AssetType::Texture
                                                        : AssetType::SpriteAtlas;
  struct Case {
    bool encrypt;
    bool plainSet;
    bool loads;
  };
  for (const Case& c : {Case{true, false, true}, Case{true, true, false}, Case{false, true, true},
                        Case{false, false, false}}) {
    SCOPED_TRACE(std::to_string(c.encrypt) + " " + std::to_string(c.plainSet));
    // Both settings are read again by the loader on each load, so one loader serves all four
    // cases. The destructor restores them.
    CommonConfigs::isABEncrypt = c.encrypt;
    CommonConfigs::StreamingAssetABRootPath() =
        ((c.plainSet ? Fixture().plain : Fixture().packaged) / "Android").string();
    // The same case goes through the synchronous and then the asynchronous path, since each has to
    // apply the offset.
    EXPECT_EQ(loader.LoadAsset(name, type) != nullptr, c.loads);
    std::shared_ptr<engine::Asset> asset;
    bool done = false;
    Load(name, type, asset, done);
    ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
    EXPECT_EQ(asset != nullptr, c.loads);
    EXPECT_TRUE(Holds().empty());
  }
}

// Unloading an unknown name is harmless. Unloading from inside the callback releases the whole
// chain while the load still holds it, and destroys the asset, unlike the normal release, after
// which the asset lives on.
TEST_F(AssetBundleLoaderTest, UnloadAssetWalksTheSameListsAndDestroysTheAssets) {
  loader.UnloadAsset("a.prefabab");  // not registered: nothing
  EXPECT_TRUE(Holds().empty());

  std::shared_ptr<engine::Asset> asset;
  bool done = false;
  host->StartRoutine(
      loader.LoadAssetAsync("a.prefabab", AssetType::Template, [&](std::shared_ptr<engine::Asset> a) {
        asset = std::move(a);
        // This has to happen in the callback: afterwards the load has given up its holds and the
        // name is no longer registered.
        loader.UnloadAsset("a.prefabab");
        done = true;
      }));
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  ASSERT_NE(asset, nullptr);
  EXPECT_TRUE(asset->IsDestroyed());
  // The load's own release then finds nothing left to release.
  EXPECT_TRUE(Holds().empty());
}

// Covers several ways in which an open can fail, each with a second request waiting on the first.
// Both callbacks must still run, or the waiting caller would hang.
TEST_F(AssetBundleLoaderTest, AnAsynchronousLoadWhoseBundleCannotOpenGivesNothingAndReleasesItsHolds) {
  for (const char* name : {"ghost.prefabab", "corrupt.prefabab", "never-packed.prefabab"}) {
    SCOPED_TRACE(name);
    std::shared_ptr<engine::Asset> first, second;
    bool firstDone = false, secondDone = false;
    // Starts with a dummy entry, so an empty map later proves that the callback ran and saw no
    // holds. On failure the holds are released before the callback, while on success they last
    // through it.
    Counts atCallback{{"unset", 0}};
    host->StartRoutine(
        loader.LoadAssetAsync(name, AssetType::Template, [&](std::shared_ptr<engine::Asset> a) {
          atCallback = Holds();
          first = std::move(a);
          firstDone = true;
        }));
    Load(name, AssetType::Template, second, secondDone);  // waits for the same opening
    ASSERT_TRUE(assettest::StepUntil(player, [&] { return firstDone && secondDone; }));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(atCallback.empty());
    EXPECT_TRUE(Holds().empty());
  }
  // One message per name is enough, because the waiting request shares the failed opening and need
  // not log its own.
  EXPECT_GE(log.Count("cannot open the content bundle"), 3u);
}

// Two separate rules: a missing dependency does not fail the bundle that needs it, and a failed
// open is not remembered, so a later request tries the file again.
TEST_F(AssetBundleLoaderTest, AFailedOpenCanBeTriedAgainAndAFailedDependencyIsReleased) {
  std::shared_ptr<engine::Asset> asset;
  bool done = false;
  // The dependency is missing; the bundle itself loads, and every count goes back.
  Load("leaning.prefabab", AssetType::Template, asset, done);
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  EXPECT_NE(asset, nullptr);
  EXPECT_TRUE(Holds().empty());

  done = false;
  Load("ghost.prefabab", AssetType::Template, asset, done);
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  // The variable still held the previous load's asset, so null here shows that the failed load did
  // deliver its result.
  EXPECT_EQ(asset, nullptr);
  // The file arrives (say, by a content update): the next request opens it.
  assettest::WriteFile(Fixture().Persistent("ghost.prefabab"), Fixture().ghostBundle);
  // The flag has to be cleared before each new load; left true, it would end the stepping before
  // the callback.
  done = false;
  Load("ghost.prefabab", AssetType::Template, asset, done);
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return done; }));
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<engine::Template>(asset)->ObjectName(), "Ghost");
  EXPECT_TRUE(Holds().empty());
}

// Runs each case in a process of its own and judges it by exit code: 0 for the expected message, 2
// for a different one, 1 if the constructor did not throw.
TEST(AssetBundleLoaderDeathTest, WithoutAManifestOrWithACyclicOneNoLoaderIsMade) {
  // The manifest is loaded once per process: check in fresh processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both manifest paths are pointed at missing files, so neither location can supply one.
  EXPECT_EXIT(
      {
        Fixture();
        CommonConfigs::gameDataAssetManifestPath() = "/nonexistent/Android";
        CommonConfigs::StreamingAssetManifestPath() = "/nonexistent/Android";
        engine::Log::SetStderrEnabled(false);
        try {
          AssetBundleLoader loader;
        } catch (const std::runtime_error& e) {
          std::exit(std::string(e.what()).find("no asset bundle manifest") != std::string::npos ? 0 : 2);
        }
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  // x.ab and y.ab depend on each other. Following such lists would never end, so the constructor
  // has to refuse the manifest before a load can start.
  EXPECT_EXIT(
      {
        Fixture();
        engine::BundleManifest cyclic("AssetBundleManifest",
                                      {{"x.ab", {}, {"y.ab"}, {"y.ab"}}, {"y.ab", {}, {"x.ab"}, {"x.ab"}}});
        auto path = Fixture().root / "cyclic";
        assettest::WriteFile(path, pack::BundleWriter::Archive(
                                       {{"AssetBundleManifest", AssetType::Manifest, cyclic.Serialize()}}));
        CommonConfigs::gameDataAssetManifestPath() = path.string();
        try {
          // The path was changed before this first loader is made; later it would have no effect,
          // as the manifest would already be loaded.
          AssetBundleLoader loader;
        } catch (const std::runtime_error& e) {
          std::exit(std::string(e.what()).find("form a cycle") != std::string::npos ? 0 : 2);
        }
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
