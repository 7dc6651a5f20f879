// The asset tests' shared folders, fixtures and helpers.

#include "AssetsTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/ContentBundle.h"
#include "engine/Engine.h"
#include "formats/ModuleNaming.h"
#include "pack/AssetBundlePacker.h"
#include "support/TestImages.h"
#include "ui/ToolkitComponents.h"

namespace assettest {
namespace {

void Source(const fs::path& src, const std::string& path, const std::string& bytes) {
  WriteFile(src / path, bytes);
}

// Returns the packed ghost bundle, which it removes.
std::string PackInto(const fs::path& src, const fs::path& content, bool offset) {
  // Both content sets are packed from the same sources with the same platform name, so the offset
  // option is their only difference.
  pack::AssetBundlePacker::Options options;
  options.platformName = "Android";
  options.offset = offset;
  // The packer checks the templates' components.
  engine::RegisterEngineComponents();
  ui::RegisterToolkitComponents();
  pack::AssetBundlePacker::Pack(src, content, options);
  // The bundle is removed after packing, so the manifest still lists it. That gives tests a bundle
  // that is known but absent, also as a dependency, since Leaning depends on Ghost.
  std::string ghost = ReadFile(content / "Android/ghost.prefabab");
  fs::remove(content / "Android/ghost.prefabab");
  std::string corrupt = ReadFile(content / "Android/corrupt.prefabab");
  // The damaged file keeps its original length, so only its contents can give it away.
  WriteFile(content / "Android/corrupt.prefabab", std::string(corrupt.size(), 'x'));
  return ghost;
}

// Lives as a static inside Fixture, so the folder tree is deleted when the process ends. The error
// code overload keeps a failed removal from throwing out of the destructor.
struct Owner {
  Fixtures fixtures;
  ~Owner() {
    std::error_code ec;
    fs::remove_all(fixtures.root, ec);
  }
};

// The build settings read the folders once: set them before any test can.
class FixtureEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Fixture(); }
};
// Only the registration matters, not the pointer. It happens during static initialisation, before
// the tests run, and GoogleTest takes ownership of the object.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new FixtureEnvironment);

}  // namespace

// The static is initialised by the first call, which does all the packing; later calls return the
// same fixtures.
const Fixtures& Fixture() {
  static Owner owner = [] {
    Owner o;
    Fixtures& f = o.fixtures;
    // The process id keeps test programs running at the same time apart, and the removal clears
    // what an earlier process with the same id may have left.
    f.root = fs::temp_directory_path() / ("velmora-assets-" + std::to_string(::getpid()));
    fs::remove_all(f.root);
    f.packaged = f.root / "packaged";
    f.plain = f.root / "plain";
    f.persistent = f.root / "persistent";
    f.app = f.root / "app";
    f.scripts = f.root / "scripts";
    fs::create_directories(f.persistent / "Android");
    // The folders have to be set before the build settings are read at the end of this function,
    // because those paths are then fixed for the process.
    engine::Application::SetFolders({f.packaged.string(), f.persistent.string(), f.app.string()});

    fs::path src = f.root / "res";
    // A needs B and B needs C, so loading A exercises a chain of dependencies two levels deep.
    Source(src, "Prefab/A.prefab", R"({"name": "A", "dependencies": ["Prefab/B.prefab"]})");
    Source(src, "Prefab/B.prefab", R"({"name": "B", "dependencies": ["Texture/C.png"]})");
    Source(src, "Texture/C.png", Png(2, 2));
    Source(src, "Texture/Plain.png", Png(5, 4));
    // Tests compare against these literal values, for example the position and the number of
    // children, so a change here has to be made there too.
    Source(src, "Prefab/Train.prefab", R"({"name": "Train", "transform": {"position": [1, 2, 3]},
        "children": [{"name": "Wagon"},
                     {"name": "Badge", "components": [
                        {"type": "RectBox", "fields": {"width": 16, "height": 16}},
                        {"type": "Image", "fields": {"atlas": "ui_common_sa", "sprite": "icon"}}]}]})");
    // The image is 8 by 4, split into two sprites of 4 by 4: icon starts at x 0 and other at x 4.
    Source(src, "Sprite/ui_common_sa.spriteatlas",
           R"({"image": "ui_common.png", "sprites": [{"name": "icon", "rect": [0, 0, 4, 4]},
                                                    {"name": "other", "rect": [4, 0, 4, 4]}]})");
    Source(src, "Sprite/ui_common.png", Png(8, 4));
    Source(src, "Prefab/Ghost.prefab", R"({"name": "Ghost"})");
    Source(src, "Prefab/Corrupt.prefab", R"({"name": "Corrupt"})");
    Source(src, "Prefab/Leaning.prefab", R"({"name": "Leaning", "dependencies": ["Prefab/Ghost.prefab"]})");
    Source(src, "Prefab/Broken.prefab", R"({"name": "Broken", "layer": "NoSuchLayer"})");
    Source(src, "Effects/Par/Spark.prefab", R"({"name": "Spark", "components": [{"type": "ParticleSystem",
        "fields": {"emissionRate": 0, "bursts": [{"time": 0, "count": 12}], "startSpeed": 0, "startSize": 3,
                   "shape": {"type": "point"}}}]})");
    PackInto(src, f.plain, false);
    // The ghost bytes are kept from the set packed with offsets; those of the plain set are
    // dropped.
    f.ghostBundle = PackInto(src, f.packaged, true);

    // The manifest bundle is opened at offset 0 although this set is packed with offsets. Closing
    // with false leaves the loaded manifest usable, which Offset relies on later.
    auto bundle = engine::ContentBundle::Open(f.Packaged("Android").string(), 0);
    f.manifest = bundle->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    bundle->Close(false);
    // The settings read the folders now, once for the process.
    CommonConfigs::gameDataAssetABRootPath();
    return o;
  }();
  return owner.fixtures;
}

// The offset is derived from the bundle's hash in the manifest, so it applies to the packaged set
// and not to the plain one.
uint64_t Fixtures::Offset(const std::string& bundle) const {
  return ModuleNaming::BundleOffset(manifest->Hash(bundle), true);
}

std::string Png(int width, int height, uint8_t red) {
  return testsupport::Png(width, height, [red](int, int) {
    return engine::Color{red / 255.0f, 40 / 255.0f, 40 / 255.0f, 1};
  });
}

// A file that cannot be opened gives an empty string rather than an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed by the end of this statement and the
  // file can be read at once.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

LogCapture::LogCapture() {
  GM::Log::isLogInfo = GM::Log::isLogDebug = GM::Log::isLogWarning = GM::Log::isLogError = true;
}

// The switches are shared by the whole process and are turned off here, not put back to their
// earlier values, so two captures should not overlap.
LogCapture::~LogCapture() {
  GM::Log::isLogInfo = GM::Log::isLogDebug = GM::Log::isLogWarning = GM::Log::isLogError = false;
}

// The condition is tested before each step, so one that already holds costs no frame. The last
// call after the loop counts a condition met by the final step.
bool StepUntil(engine::Player& player, const std::function<bool()>& done, int maxFrames) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < deadline; ++i) {
    if (done()) return true;
    player.Step();
    // Asynchronous opens and loads finish on worker threads; let them run.
    std::this_thread::yield();
  }
  return done();
}

}  // namespace assettest
