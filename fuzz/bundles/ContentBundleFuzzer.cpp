// Fuzzes opening a content bundle file and loading every asset from it: any bytes must give a
// bundle or a logged failure, never a crash. Seeds: bundles written by `velmora pack scripts`.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "engine/audio/Audio.h"
#include "engine/render/RenderSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader opens files only: each input is written to one file of the build tree's
  // scratch folder, per process so that parallel fuzzing jobs do not share it.
  static const std::string path = std::string(VELMORA_FUZZ_SCRATCH) + "/bundle." + std::to_string(::getpid());
  [[maybe_unused]] static const bool prepared = [] {
    engine::Log::SetStderrEnabled(false);
    // Bundles decode materials, models, clips and banks through the parts that own them.
    engine::RegisterRenderComponents();
    engine::Audio::RegisterComponents();
    std::atexit([] { std::remove(path.c_str()); });
    return true;
  }();
  // The first byte picks the offset, so that reading behind leading bytes is covered too.
  const uint64_t offset = size > 0 ? data[0] % 32 : 0;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size > 0) out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  if (auto bundle = engine::ContentBundle::Open(path, offset)) {
    for (const auto& asset : bundle->LoadAllAssets()) {
      if (auto manifest = engine::AssetAs<engine::BundleManifest>(asset))
        for (const auto& name : manifest->AllBundles()) (void)manifest->AllDependencies(name);
    }
    bundle->Close(true);
  }
  return 0;
}
