// Content bundles against their floors: opening a script bundle of a 10 KB module against
// reading the same file, and loading (and taking) its text asset against copying the bytes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/ContentBundle.h"
#include "formats/ModuleNaming.h"
#include "pack/BundleWriter.h"

namespace {

// A 10 KB module written as a script bundle behind its leading bytes.
struct ScriptFile {
  std::string path;
  uint64_t offset = 0;
  std::string source;

  ScriptFile() {
    for (int i = 0; source.size() < 10240; ++i)
      source += "local value" + std::to_string(i) + " = { name = 'entry " + std::to_string(i) +
                "', count = " + std::to_string(i * 7) + " }\n";
    auto built = pack::BundleWriter::Bundle({{"module.bytes", engine::AssetType::Text, source}}, true);
    offset = ModuleNaming::BundleOffset(built.hash, true);
    path = (std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()) + ".sc"))
               .string();
    std::ofstream(path, std::ios::binary) << built.file;
  }
  ~ScriptFile() { std::filesystem::remove(path); }
};

const ScriptFile& File() {
  static ScriptFile file;
  return file;
}

void BM_ReadFileFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::ifstream in(File().path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadFileFloor);

void BM_OpenAndCloseBundle(benchmark::State& state) {
  for (auto _ : state) {
    auto bundle = engine::ContentBundle::Open(File().path, File().offset);
    benchmark::DoNotOptimize(bundle);
    bundle->Close(false);
  }
}
BENCHMARK(BM_OpenAndCloseBundle);

void BM_CopyBytesFloor(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = File().source;
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CopyBytesFloor);

void BM_LoadAndTakeTextAsset(benchmark::State& state) {
  auto bundle = engine::ContentBundle::Open(File().path, File().offset);
  for (auto _ : state) {
    std::string bytes = bundle->LoadAsset<engine::TextAsset>("module.bytes")->TakeBytes();
    benchmark::DoNotOptimize(bytes);
  }
  bundle->Close(false);
}
BENCHMARK(BM_LoadAndTakeTextAsset);

}  // namespace
