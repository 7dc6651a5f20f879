// Fuzzes reading a glTF model from its bytes, as `velmora pack res` and a bundle's model assets
// do (no files beside it): any bytes must give a mesh or a std::runtime_error, never a crash,
// a hang or an allocation beyond the model limits. Nothing here needs GL: a mesh is uploaded
// only when it is first drawn. Seeds: the example's locomotive, and a triangle as .gltf and .glb.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/render/GltfAccessors.h"
#include "engine/render/Mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto mesh = engine::Mesh::LoadGltfFromMemory("fuzzed.gltf", bytes, "");
    if (mesh->Positions().size() > engine::kMostModelVertices ||
        mesh->Indices().size() > engine::kMostModelIndices || mesh->Indices().empty()) {
      std::fprintf(stderr, "check failed: a mesh within the model limits\n");
      std::abort();
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
