// Content bundles: opening at an offset, damaged files, loading by name and type, identity,
// closing, the registry of open bundles, and asynchronous opens and loads in frame routines.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Recorder.h"
#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Time.h"
#include "pack/BundleWriter.h"
#include "support/ExitWhileWorking.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

namespace fs = std::filesystem;

// A death test's child runs the test again in a process of its own and exits without tearing
// down: it works in its parent's folder, handed down in the environment, which the parent
// removes when the test ends.
constexpr const char* kParentFolder = "VELMORA_BUNDLE_TEST_FOLDER";

// Each test gets an emptied folder and a log capture of its own. The registry of open bundles
// outlives a test, so the destructor closes what is still open before the files go, and clears the
// variable so that the next test in this process names its own folder.
class ContentBundleTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep runs side by side out of each other's folder. When the
  // variable is set, that folder is taken as it stands.
  ContentBundleTest() {
    const char* parentFolder = std::getenv(kParentFolder);
    dir = parentFolder
              ? fs::path(parentFolder)
              : fs::temp_directory_path() / ("velmora-bundle-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // In a death test's child this empties the parent's folder too, so the child has to write its
    // files again before it opens them.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Set before the test body runs, so a child started there inherits it. A child finds the
    // variable already present and leaves it alone.
    if (!parentFolder) ::setenv(kParentFolder, dir.c_str(), 1);
  }
  ~ContentBundleTest() override {
    // A bundle stays open even when nobody holds it. Left open, it would count in the next test's
    // OpenCount.
    ContentBundle::CloseAll(false);
    fs::remove_all(dir);
    ::unsetenv(kParentFolder);
  }

  // The stream is a temporary, so the file is flushed and closed before the path is returned and
  // can be opened at once. Writing to a name again replaces the old contents, which the corruption
  // test relies on.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A bundle file with `lead` leading bytes before the archive of `assets`.
  std::string WriteBundle(const std::string& name, size_t lead,
                          const std::vector<pack::BundleAsset>& assets) {
    // The archive starts exactly at offset `lead`: with 37 leading bytes it fills the file from
    // byte 37 to the end, and with 0 the file is the bare archive.
    return Write(name, std::string(lead, '\x5a') + pack::BundleWriter::Archive(assets));
  }

  static std::vector<pack::BundleAsset> SampleAssets() {
    // The explicit length 10 (three odd bytes, a space and six letters) is needed because a plain
    // C string would end at its leading zero byte. "hero" is the one asset whose type has no
    // loader.
    return {{"main.bytes", AssetType::Text, "print('main')"},
            {"data.bytes", AssetType::Text, std::string("\0\x01\xff binary", 10)},
            {"empty.bytes", AssetType::Text, ""},
            {"hero", AssetType::Texture, "pixels"}};
  }

  fs::path dir;
  testsupport::LogCapture log;
};

// The offset passed to Open has to equal the leading bytes given to WriteBundle, here 37 both
// times.
TEST_F(ContentBundleTest, OpensAtItsOffsetAndLoadsAssetsByNameAndType) {
  auto path = WriteBundle("a.sc", 37, SampleAssets());
  auto bundle = ContentBundle::Open(path, 37);
  // An assertion, since the lines below dereference the bundle and a null one would crash the
  // whole run.
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(bundle->IsOpen());
  EXPECT_EQ(bundle->Path(), path);

  auto main = bundle->LoadAsset<TextAsset>("main.bytes");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->Name(), "main.bytes");
  EXPECT_EQ(main->Bytes(), "print('main')");
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("data.bytes")->Bytes(), std::string("\0\x01\xff binary", 10));
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("empty.bytes")->Bytes(), "");

  // Wrong type, unknown name, or a name that differs in case: nothing, and nothing logged.
  EXPECT_EQ(bundle->LoadAsset("main.bytes", AssetType::Texture), nullptr);
  EXPECT_EQ(bundle->LoadAsset<BundleManifest>("main.bytes"), nullptr);
  // The asset exists but is stored as a texture, so this is a plain mismatch and stays silent.
  // Asking for it under its own type does log, as a later test shows.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("hero"), nullptr);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("missing.bytes"), nullptr);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Main.bytes"), nullptr);
  EXPECT_TRUE(log.Lines(LogLevel::Error).empty());
}

// An open must start exactly at the archive; nothing searches for it nearby. The offsets cover the
// file's start, both neighbours of the right one (36 and 38), the start of the 22-byte end record,
// the end of the file, one past it, and a value far beyond it.
TEST_F(ContentBundleTest, AnOffsetOtherThanTheBundlesFailsWithALogLine) {
  const size_t lead = 37;
  auto path = WriteBundle("a.sc", lead, SampleAssets());
  const uint64_t size = fs::file_size(path);
  for (uint64_t offset : {uint64_t{0}, uint64_t{1}, uint64_t{lead - 1}, uint64_t{lead + 1},
                          uint64_t{lead + 4}, size - 22, size, size + 1, uint64_t{1} << 40}) {
    SCOPED_TRACE(offset);
    // Clearing the capture makes the count below belong to this offset alone.
    log.Clear();
    EXPECT_EQ(ContentBundle::Open(path, offset), nullptr);
    auto errors = log.Lines(LogLevel::Error);
    // Asserted because errors[0] is read next, which an empty list does not have.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("offset " + std::to_string(offset)), std::string::npos) << errors[0];
  }
  // A failed open must leave nothing behind in the registry.
  EXPECT_EQ(ContentBundle::OpenCount(), 0u);
}

TEST_F(ContentBundleTest, MissingTruncatedAndMalformedFilesFailToOpen) {
  const std::string archive = pack::BundleWriter::Archive(SampleAssets());
  // The writer is given two different names of equal length, and one is then patched into the
  // other. The archive's lengths and positions still fit, leaving the repeated name as the
  // intended damage.
  std::string sameNames = pack::BundleWriter::Archive(
      {{"a.bytes", AssetType::Text, "first"}, {"b.bytes", AssetType::Text, "second"}});
  // Each patched place no longer matches, so searching again from the same position moves on to
  // the next one until none is left.
  for (size_t at = sameNames.find("b.bytes"); at != std::string::npos; at = sameNames.find("b.bytes", at))
    sameNames[at] = 'a';
  // "texture" and "unknown" both have seven letters, so no byte after them shifts. This counts on
  // the archive spelling the type out: if the word were not found, the copy would equal the good
  // archive and the case would fail.
  std::string untyped = archive;
  for (size_t at = untyped.find("texture"); at != std::string::npos; at = untyped.find("texture", at))
    untyped.replace(at, 7, "unknown");

  struct Case {
    const char* what;
    std::string path;
  };
  // A folder with a bundle's name has to exist before the open, or the case would only repeat the
  // missing file.
  fs::create_directories(dir / "folder.sc");
  // Every case is opened at offset 0, where an undamaged archive would open. Appended bytes fail
  // as well: the archive has to end where the file ends.
  const std::vector<Case> cases = {
      {"missing file", (dir / "absent.sc").string()},
      {"folder", (dir / "folder.sc").string()},
      {"empty file", Write("empty.sc", "")},
      {"not an archive", Write("text.sc", "just some text, no archive here at all")},
      {"first half", Write("half.sc", archive.substr(0, archive.size() / 2))},
      {"last byte cut", Write("cut.sc", archive.substr(0, archive.size() - 1))},
      {"end record only", Write("tail.sc", archive.substr(archive.size() - 22))},
      {"bytes appended", Write("long.sc", archive + "trailing")},
      {"repeated asset name", Write("same.sc", sameNames)},
      {"unknown asset type", Write("untyped.sc", untyped)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    EXPECT_EQ(ContentBundle::Open(c.path, 0), nullptr);
    auto errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.path), std::string::npos) << errors[0];
  }
}

// A damaged bundle may fail to open, may fail to give an asset, or may give the exact original
// bytes. What it must not do is hand out altered bytes. A hit in a stored name, for example, may
// simply make the asset unknown.
TEST_F(ContentBundleTest, EverySingleByteCorruptionFailsCleanlyOrLeavesTheDataIntact) {
  const std::vector<pack::BundleAsset> assets = {{"main.bytes", AssetType::Text, "local x = 1 return x"},
                                                 {"b.bytes", AssetType::Text, "bbbbbbbbbbbbbbbbbbbbbbbb"}};
  const std::string archive = pack::BundleWriter::Archive(assets);
  for (size_t i = 0; i < archive.size(); ++i) {
    std::string damaged = archive;
    // XOR with a nonzero value changes the byte whatever it was: 'a' (0x61) becomes a space
    // (0x20).
    damaged[i] = static_cast<char>(damaged[i] ^ 0x41);
    auto path = Write("damaged.sc", damaged);
    auto bundle = ContentBundle::Open(path, 0);
    // Refusing the whole file is an accepted outcome, so there is nothing more to check for this
    // byte.
    if (!bundle) continue;
    for (const auto& asset : assets) {
      auto text = bundle->LoadAsset<TextAsset>(asset.name);
      if (text) {
        EXPECT_EQ(text->Bytes(), asset.bytes) << "byte " << i;
      }
    }
    // Closed in each round, because the next one overwrites the same file and an unheld bundle
    // would otherwise stay in the registry.
    bundle->Close(true);
  }
}

// The name and type match here, unlike the silent mismatches above, so the missing loader is
// reported with the asset's name.
TEST_F(ContentBundleTest, AnAssetOfATypeWithoutALoaderGivesNothingWithALogLine) {
  auto bundle = ContentBundle::Open(WriteBundle("t.ab", 0, SampleAssets()), 0);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset("hero", AssetType::Texture), nullptr);
  ASSERT_EQ(log.Lines(LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Lines(LogLevel::Error)[0].find("hero"), std::string::npos);
  // Loading everything gives the assets that can be loaded, in archive order.
  auto all = bundle->LoadAllAssets();
  // Three of the four: "hero" is left out without making the whole call fail.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->Name(), "main.bytes");
  EXPECT_EQ(all[1]->Name(), "data.bytes");
  EXPECT_EQ(all[2]->Name(), "empty.bytes");
}

// The text is valid JSON, but its bundle entry has a name and nothing else. Opening still
// succeeds, as the manifest is only judged when it is loaded.
TEST_F(ContentBundleTest, AMalformedManifestAssetGivesNothingWithALogLine) {
  auto bundle = ContentBundle::Open(
      WriteBundle("m", 0, {{"AssetBundleManifest", AssetType::Manifest, "{\"bundles\":[{\"name\":\"x\"}]}"}}),
      0);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<BundleManifest>("AssetBundleManifest"), nullptr);
  EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
}

TEST_F(ContentBundleTest, ALiveAssetIsLoadedOnceAndTakingTextBytesReleasesIt) {
  auto bundle = ContentBundle::Open(WriteBundle("a.sc", 0, SampleAssets()), 0);
  ASSERT_NE(bundle, nullptr);
  auto first = bundle->LoadAsset<TextAsset>("main.bytes");
  // While `first` is held, a second load gives the same object and not a copy.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("main.bytes"), first);

  // Taking the bytes hands them to the caller and destroys the asset, so it reads as empty from
  // then on, even for other holders.
  EXPECT_EQ(first->TakeBytes(), "print('main')");
  EXPECT_TRUE(first->IsDestroyed());
  EXPECT_EQ(first->Bytes(), "");
  // The released asset is not handed out again: the next load reads the bytes afresh.
  auto second = bundle->LoadAsset<TextAsset>("main.bytes");
  ASSERT_NE(second, nullptr);
  // `first` is still held, so its address cannot have been reused and the comparison tells two
  // objects apart.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->Bytes(), "print('main')");

  // Once every holder lets go, the asset is read afresh as well.
  second.reset();
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("main.bytes")->Bytes(), "print('main')");
}

// The flag passed to Close decides the fate of assets already handed out: false leaves them
// usable, true destroys them under their holders.
TEST_F(ContentBundleTest, ClosingKeepsOrDestroysTheLoadedAssets) {
  auto path = WriteBundle("a.sc", 0, SampleAssets());
  auto keep = ContentBundle::Open(path, 0);
  auto drop = ContentBundle::Open(path, 0);  // the same file may be open twice
  ASSERT_TRUE(keep && drop);
  auto kept = keep->LoadAsset<TextAsset>("main.bytes");
  auto dropped = drop->LoadAsset<TextAsset>("main.bytes");
  // Loaded assets are shared within one bundle, not between two bundles opened from the same file.
  // That is why closing one leaves the other's asset alone.
  EXPECT_NE(kept, dropped);

  keep->Close(false);
  drop->Close(true);
  EXPECT_FALSE(keep->IsOpen());
  EXPECT_FALSE(drop->IsOpen());
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(kept->Bytes(), "print('main')");
  EXPECT_TRUE(dropped->IsDestroyed());
  EXPECT_EQ(dropped->Bytes(), "");
  EXPECT_TRUE(log.Lines(LogLevel::Error).empty());

  // The handle itself stays valid after closing; a load through it gives nothing and logs one
  // error.
  EXPECT_EQ(keep->LoadAsset<TextAsset>("data.bytes"), nullptr);
  EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
  drop->Close(true);  // a second close does nothing
  EXPECT_EQ(ContentBundle::OpenCount(), 0u);
}

TEST_F(ContentBundleTest, CloseAllClosesEveryOpenBundle) {
  auto path = WriteBundle("a.sc", 5, SampleAssets());
  auto other = WriteBundle("b.sc", 0, {{"b.bytes", AssetType::Text, "b"}});
  auto a = ContentBundle::Open(path, 5);
  auto b = ContentBundle::Open(other, 0);
  auto c = ContentBundle::Open(path, 5);
  auto closedEarly = ContentBundle::Open(other, 0);
  closedEarly->Close(false);
  // Four opens less one early close leave three, with `a` and `c` counted separately although they
  // share a file.
  EXPECT_EQ(ContentBundle::OpenCount(), 3u);
  auto fromA = a->LoadAsset<TextAsset>("main.bytes");
  auto fromB = b->LoadAsset<TextAsset>("b.bytes");

  ContentBundle::CloseAll(true);
  EXPECT_EQ(ContentBundle::OpenCount(), 0u);
  for (const auto& bundle : {a, b, c}) EXPECT_FALSE(bundle->IsOpen());
  EXPECT_TRUE(fromA->IsDestroyed());
  EXPECT_TRUE(fromB->IsDestroyed());

  // Bundles opened afterwards are unaffected, and a bundle nobody holds stays open until closed.
  ContentBundle::Open(other, 0);
  EXPECT_EQ(ContentBundle::OpenCount(), 1u);
  auto d = ContentBundle::Open(other, 0);
  auto fromD = d->LoadAsset<TextAsset>("b.bytes");
  // With false the asset survives its bundle, the reverse of the CloseAll(true) above.
  ContentBundle::CloseAll(false);
  EXPECT_EQ(ContentBundle::OpenCount(), 0u);
  EXPECT_FALSE(fromD->IsDestroyed());
  EXPECT_EQ(fromD->Bytes(), "b");
}

// Members are built in the order written and destroyed in reverse, so the object goes before the
// player, and the player before the reset. The base fixture's destructor runs last and closes the
// bundles.
class ContentBundleRoutineTest : public ContentBundleTest {
 protected:
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
  std::shared_ptr<SceneObject> object = SceneObject::Create("loader");
  Component* host = object->AddComponent<Component>();

  // Steps frames until `done` holds or five seconds pass: the work runs on another thread.
  template <class F>
  void StepUntil(F done) {
    // A timeout returns quietly, so the caller has to check its own result afterwards.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      player.Step();
      // The pause gives the worker thread time to finish instead of racing through frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

TEST_F(ContentBundleRoutineTest, ARoutineAwaitsAnAsynchronousOpenAndLoad) {
  auto path = WriteBundle("a.sc", 21, SampleAssets());
  std::string bytes;
  int64_t startFrame = -1, openedFrame = -1, loadedFrame = -1;
  bool finished = false;
  // The coroutine reaches its captures through this lambda object, which therefore has to outlive
  // it. Calling a temporary lambda would leave the routine with dangling references after its
  // first suspension.
  auto routine = [&]() -> Routine {
    startFrame = Time::frameCount;
    auto open = ContentBundle::OpenAsync(path, 21);
    co_await *open;
    openedFrame = Time::frameCount;
    auto bundle = open->Bundle();
    // Leaving early keeps `finished` false, so a failed open shows up as a timeout at the
    // assertion below.
    if (!bundle) co_return;
    auto load = bundle->LoadAssetAsync("main.bytes", AssetType::Text);
    co_await *load;
    loadedFrame = Time::frameCount;
    if (auto text = load->Get<TextAsset>()) bytes = text->Bytes();
    bundle->Close(false);
    finished = true;
  };
  host->StartRoutine(routine());
  StepUntil([&] { return finished; });
  ASSERT_TRUE(finished);
  EXPECT_EQ(bytes, "print('main')");
  // Each await takes at least one frame, so the three frame numbers must strictly rise.
  EXPECT_GT(openedFrame, startFrame);
  EXPECT_GT(loadedFrame, openedFrame);
  EXPECT_TRUE(log.Lines(LogLevel::Error).empty());
}

TEST_F(ContentBundleRoutineTest, AsynchronousFailuresCompleteWithNothing) {
  auto path = WriteBundle("a.sc", 0, SampleAssets());
  std::vector<std::string> trace;
  bool finished = false;
  auto routine = [&]() -> Routine {
    auto absent = ContentBundle::OpenAsync((dir / "absent.sc").string(), 0);
    co_await *absent;
    trace.push_back(absent->Bundle() ? "opened" : "no bundle");
    // The archive starts at 0 in this file, so offset 3 fails although the file is good.
    auto wrongOffset = ContentBundle::OpenAsync(path, 3);
    co_await *wrongOffset;
    trace.push_back(wrongOffset->Bundle() ? "opened" : "no bundle");

    auto bundle = ContentBundle::Open(path, 0);
    // A wrong type is settled without background work, so the operation is done before it is
    // awaited. Awaiting a finished one must still let the routine go on.
    auto mismatch = bundle->LoadAssetAsync("main.bytes", AssetType::Manifest);
    trace.push_back(mismatch->IsDone() ? "mismatch done at once" : "mismatch pending");
    co_await *mismatch;
    trace.push_back(mismatch->GetAsset() ? "asset" : "no asset");
    auto unknown = bundle->LoadAssetAsync("nothing.bytes", AssetType::Text);
    co_await *unknown;
    trace.push_back(unknown->GetAsset() ? "asset" : "no asset");
    bundle->Close(false);
    // The routine still holds the closed bundle, so the call is valid; it completes with nothing
    // and logs.
    auto closed = bundle->LoadAssetAsync("main.bytes", AssetType::Text);
    co_await *closed;
    trace.push_back(closed->GetAsset() ? "asset" : "no asset");
    finished = true;
  };
  host->StartRoutine(routine());
  StepUntil([&] { return finished; });
  // A routine that stalled would leave this list short, so the comparison also catches a timeout.
  EXPECT_EQ(trace, (std::vector<std::string>{"no bundle", "no bundle", "mismatch done at once", "no asset",
                                             "no asset", "no asset"}));
  // The wrong type and the unknown name add no line, just as with the synchronous loads.
  EXPECT_EQ(log.Lines(LogLevel::Error).size(), 3u);  // two opens and the load from a closed bundle
}

// Closing right after queuing the loads catches them at different stages. Whatever the stage, each
// operation has to complete, and no asset may outlive a close that destroys.
TEST_F(ContentBundleTest, AsynchronousLoadsRaceWithCloseSafely) {
  std::vector<pack::BundleAsset> assets;
  for (int i = 0; i < 8; ++i)
    assets.push_back({"m" + std::to_string(i), AssetType::Text, std::string(4000, 'a' + i)});
  auto path = WriteBundle("many.sc", 0, assets);
  for (int round = 0; round < 20; ++round) {
    auto bundle = ContentBundle::Open(path, 0);
    ASSERT_NE(bundle, nullptr);
    std::vector<std::shared_ptr<AssetLoadOperation>> loads;
    // Sixteen loads over eight names ask for each name twice (i = 3 and i = 11 both want "m3"), so
    // loads of the same asset race each other too.
    for (int i = 0; i < 16; ++i)
      loads.push_back(bundle->LoadAssetAsync("m" + std::to_string(i % 8), AssetType::Text));
    // Odd rounds close the one bundle and even rounds go through the registry, ten rounds each.
    if (round % 2) {
      bundle->Close(true);
    } else {
      ContentBundle::CloseAll(true);
    }
    // A lost completion fails here instead of hanging the program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // No frames are stepped here, so completion must not depend on a running player. All sixteen
    // loads share the one deadline.
    for (auto& load : loads) {
      while (!load->IsDone() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      ASSERT_TRUE(load->IsDone()) << "a load never completed after its bundle was closed";
      // Each load either lost the race to the close or delivered an asset the close destroyed.
      if (auto text = load->Get<TextAsset>()) {
        EXPECT_TRUE(text->IsDestroyed());
      }
    }
  }
}

// A bundle opened in the background may still be registering while exit() runs the static
// destructors (the game quit with a load under way); the registry must still be there for it.
// The sanitizers turn a registration into freed memory into a nonzero exit.
using ContentBundleDeathTest = ContentBundleTest;

// The threadsafe style starts the test program anew for the child, which runs this test from its
// beginning, fixture included.
TEST_F(ContentBundleDeathTest, OpensWhileTheProcessExitsAreSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Runs in parent and child alike. The child needs it, since its fixture has just emptied the
  // folder.
  const std::string path = WriteBundle("a.sc", 0, SampleAssets());
  // The path is captured by value, so the thread keeps its own string while the rest of the
  // process is torn down.
  EXPECT_EXIT({ testsupport::ExitWhileAThreadRepeats([path] { ContentBundle::Open(path, 0); }); },
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
