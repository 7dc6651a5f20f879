// Assets and pools against their floors: a synchronous template load from a bundle with three
// dependencies against reading the same bytes from one file; a warm-pool spawn and release
// against a vector push and pop; and the pools' frame step with 1,000 pools.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/AssetBundleLoader.h"
#include "assets/PoolManager.h"
#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "engine/World.h"
#include "pack/AssetBundlePacker.h"

namespace fs = std::filesystem;

namespace {

// The temporary stream is closed at the end of its statement, so the file is complete when this
// returns. An existing file is replaced.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Stream buffer iterators copy raw bytes without skipping whitespace. A file that cannot be opened
// gives an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A packaged content set: train.prefabab depending on three wagon templates, and the four
// bundles' bytes in one file beside it.
struct Content {
  // The process id keeps runs at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("velmora-bench-assets-" + std::to_string(::getpid()));
  // This must stay below root, since members are initialised in declaration order and this one is
  // built from root.
  fs::path joined = root / "joined";
  size_t bytes = 0;

  // The order matters: leftovers are cleared first, the source templates are written before
  // packing, and the bundles are joined only once packing has produced them.
  Content() {
    fs::remove_all(root);
    engine::Application::SetFolders(
        {(root / "packaged").string(), (root / "persistent").string(), (root / "app").string()});
    std::string children;
    // The comma goes before every part but the first, which keeps the JSON list valid. Part0 to
    // Part39 sit at z = 0 to 39.
    for (int i = 0; i < 40; ++i)
      children += std::string(i ? "," : "") + R"({"name": "Part)" + std::to_string(i) +
                  R"(", "transform": {"position": [0, 0, )" + std::to_string(i) + "]}}";
    for (int i = 1; i <= 3; ++i)
      Write(root / "res/Prefab" / ("Wagon" + std::to_string(i) + ".prefab"),
            R"({"name": "Wagon", "children": [)" + children + "]}");
    Write(root / "res/Prefab/Train.prefab",
          R"({"dependencies": ["Prefab/Wagon1.prefab", "Prefab/Wagon2.prefab", "Prefab/Wagon3.prefab"],
              "children": [)" +
              children + "]}");
    pack::AssetBundlePacker::Options options;
    // The platform name becomes the folder under packaged from which the bundles are read back
    // below.
    options.platformName = "Android";
    pack::AssetBundlePacker::Pack(root / "res", root / "packaged", options);
    std::string all;
    // Bundle names are the template file names in lower case with "ab" appended, so Wagon1.prefab
    // becomes wagon1.prefabab.
    for (const char* name : {"wagon1.prefabab", "wagon2.prefabab", "wagon3.prefabab", "train.prefabab"})
      all += Read(root / "packaged/Android" / name);
    bytes = all.size();
    Write(joined, all);
  }
  ~Content() { fs::remove_all(root); }
};

// The content is built on the first call, shared by later callers and deleted at program exit.
const Content& TheContent() {
  static Content content;
  return content;
}

void BM_SyncTemplateLoadWithThreeDependencies(benchmark::State& state) {
  // Called for its side effects: the bundles must exist and the application folders be set before
  // the loader is used. It also keeps the packing out of the timed loop.
  TheContent();
  AssetBundleLoader loader;
  for (auto _ : state) {
    auto asset = loader.LoadAsset("train.prefabab", engine::AssetType::Template);
    if (!asset) state.SkipWithError("no template");
    benchmark::DoNotOptimize(asset);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TheContent().bytes));
}
BENCHMARK(BM_SyncTemplateLoadWithThreeDependencies);

void BM_ReadTheSameBytesFromOneFile(benchmark::State& state) {
  const auto& content = TheContent();
  for (auto _ : state) {
    std::string bytes = Read(content.joined);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.bytes));
}
BENCHMARK(BM_ReadTheSameBytesFromOneFile);

// Each call returns a new template object. The number changes only the name inside the JSON, while
// the template's own name stays "train".
std::shared_ptr<engine::Template> Train(int i = 0) {
  return std::make_shared<engine::Template>(
      "train", nlohmann::json{{"name", "Train" + std::to_string(i)}, {"children", {{{"name", "Wagon"}}}}});
}

void BM_WarmPoolSpawnAndRelease(benchmark::State& state) {
  engine::World::Get().Reset();
  Dravik::PoolManager pools;
  auto prefab = Train();
  pools.WarmPool(prefab, 1);
  // The pool is stepped before timing, so that the loop measures spawning from a filled pool
  // rather than creating the object.
  pools.Update();
  std::shared_ptr<engine::SceneObject> spawned;
  // The loop releases the object straight after asking for it, so it counts on this callback
  // having run inside SpawnObjectAsync.
  auto done = [&spawned](std::shared_ptr<engine::SceneObject> o) {
    spawned = o;
    return o;
  };
  for (auto _ : state) {
    pools.SpawnObjectAsync(prefab, done);
    pools.ReleaseObject(spawned);
  }
  engine::World::Get().Reset();
}
BENCHMARK(BM_WarmPoolSpawnAndRelease)->Iterations(100000);

void BM_VectorPushAndPop(benchmark::State& state) {
  engine::World::Get().Reset();
  auto object = engine::SceneObject::Create("Train");
  std::vector<std::shared_ptr<engine::SceneObject>> free;
  // With room for one pointer reserved, no push in the loop allocates.
  free.reserve(1);
  for (auto _ : state) {
    free.push_back(object);
    benchmark::DoNotOptimize(free.data());
    free.pop_back();
  }
  engine::World::Get().Reset();
}
BENCHMARK(BM_VectorPushAndPop)->Iterations(100000);

void BM_FrameStepWithAThousandPools(benchmark::State& state) {
  engine::World::Get().Reset();
  Dravik::PoolManager pools;
  // A separate template for each pass gives 1,000 pools instead of one pool warmed 1,000 times.
  for (int i = 0; i < 1000; ++i) pools.WarmPool(Train(i), 1);
  for (int i = 0; i < 4; ++i) pools.Update();  // every slot filled
  // This is switched on after the filling, so it applies to the timed frames only.
  pools.logStatus = true;
  for (auto _ : state) pools.Update();
  engine::World::Get().Reset();
}
BENCHMARK(BM_FrameStepWithAThousandPools);

}  // namespace
