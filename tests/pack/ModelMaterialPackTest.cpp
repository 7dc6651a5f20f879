// Models and materials as resource sources: packed into their bundles, loaded back as shared
// meshes and materials, and refused with the source's name when they cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/ContentBundle.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "pack/AssetBundlePacker.h"

namespace {

namespace fs = std::filesystem;

// One triangle with its buffer embedded.
const char* kTriangle = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],
  "bufferViews":[{"buffer":0,"byteLength":36}],
  "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";

// Writes small model and material sources under a temporary res folder, packs them for Android and
// checks either the loaded result or the error. The first test follows a source from file to
// bundle to shared library entry. The second feeds the packer one unreadable source at a time and
// expects a runtime_error that holds its path. Leading bytes are switched off in the pack options,
// so the bundles open at 0.
class ModelMaterialPackTest : public ::testing::Test {
 protected:
  ModelMaterialPackTest() {
    root = fs::temp_directory_path() / ("velmora-modelpack-" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by an earlier run could have the same name and add
    // its sources to this pack.
    fs::remove_all(root);
    engine::RegisterRenderComponents();  // bundles read models and materials through the renderer
  }
  ~ModelMaterialPackTest() override { fs::remove_all(root); }
  // Takes a path relative to res, such as Model/Engine.gltf, and makes the folders above it first,
  // because ofstream does not create them.
  void Source(const std::string& path, const std::string& text) {
    fs::create_directories((root / "res" / path).parent_path());
    std::ofstream(root / "res" / path, std::ios::binary) << text;
  }
  void Pack() {
    pack::AssetBundlePacker::Options options;
    options.platformName = "Android";
    options.offset = false;
    pack::AssetBundlePacker::Pack(root / "res", root / "out", options);
  }
  fs::path root;
};

TEST_F(ModelMaterialPackTest, ModelsAndMaterialsLoadBackSharedByName) {
  Source("Model/Engine.gltf", kTriangle);
  Source("Material/Livery_Green.mat", R"({"shader": "Toon", "colors": {"_Color": [0, 1, 0]}})");
  Pack();
  // The bundle keeps the source's base name and takes an extension for its kind: Engine.gltf
  // becomes Engine.modelab, and Livery_Green.mat becomes Livery_Green.matab.
  auto modelBundle = engine::ContentBundle::Open((root / "out/Android/Engine.modelab").string(), 0);
  ASSERT_NE(modelBundle, nullptr);
  auto model = modelBundle->LoadAsset<engine::Model>("Engine");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->SharedMesh()->Positions().size(), 3u);
  // Loading the model also enters its mesh in the library under the asset's name, and the library
  // must hand out the very mesh the model holds.
  EXPECT_EQ(engine::MeshLibrary::Get("Engine"), model->SharedMesh());
  auto materialBundle = engine::ContentBundle::Open((root / "out/Android/Livery_Green.matab").string(), 0);
  ASSERT_NE(materialBundle, nullptr);
  auto material = materialBundle->LoadAsset<engine::Material>("Livery_Green");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->ShaderName(), "Toon");
  // The source gives three components, and the missing alpha is read as 1.
  EXPECT_EQ(material->GetColor("_Color"), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(engine::MaterialLibrary::Find("Livery_Green"), material);
  modelBundle->Close(true);
  materialBundle->Close(true);
  // The libraries are reached through static calls and outlive the fixture, so their entries are
  // dropped here to keep them from later tests.
  engine::MeshLibrary::Clear();
  engine::MaterialLibrary::Clear();
}

// The triangle with its first `"nodes"` list replaced, and `from` replaced by `to`.
std::string Hostile(const std::string& nodes, const std::string& from = "", const std::string& to = "") {
  std::string model = kTriangle;
  // The 20 characters are the length of the searched text. The scene's own list is "nodes":[0], so
  // it does not match. If the text were not in kTriangle, find would return npos and replace would
  // throw std::out_of_range.
  model.replace(model.find(R"("nodes":[{"mesh":0}])"), 20, R"("nodes":)" + nodes);
  if (!from.empty()) model.replace(model.find(from), from.size(), to);
  return model;
}

// The "nodes" list of 61 nodes, each listing the next one twice.
std::string DoubledNodes() {
  std::string nodes = "[";
  // Nodes 0 to 59 each list their successor twice, and node 60 is a leaf. A walk that followed
  // every path would reach node 60 2^60 times, so the repeat has to be caught on the second visit.
  // Going depth first, node 60 is the first to be met again.
  for (int i = 0; i < 60; ++i)
    nodes += R"({"mesh":0,"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
  return nodes + R"({"mesh":0}])";
}

TEST_F(ModelMaterialPackTest, UnreadableSourcesAreRefusedByName) {
  struct Case {
    const char* path;
    std::string text;
    // An empty message is found in every text, so those cases check only the path.
    const char* message;
  };
  // Two accessors are chosen to overflow 64-bit sums, at 12 bytes per VEC3. Byte offset 2^64 - 16
  // plus 2 * 12 wraps round to 8, and a count of 2^62 + 1 times 12 wraps to 12. Both results would
  // seem to fit the 36-byte buffer, so the range check must not rely on the wrapped value.
  const Case cases[] = {
      {"Model/Broken.gltf", "{not a model", "not glTF 2.0"},
      {"Model/External.gltf",
       R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,"uri":"beside.bin"}]})", "beside.bin"},
      {"Model/Wraps.gltf",
       Hostile(R"([{"mesh":0}])", R"("count":3)", R"("byteOffset":18446744073709551600,"count":2)"),
       "accessor 0: byteOffset 18446744073709551600 and count 2"},
      {"Model/Huge.gltf", Hostile(R"([{"mesh":0}])", R"("count":3)", R"("count":4611686018427387905)"),
       "accessor 0: byteOffset 0 and count 4611686018427387905"},
      {"Model/Doubled.gltf", Hostile(DoubledNodes()), "node 60 is reached twice"},
      {"Material/NoShader.mat", R"({"colors": {}})", ""},
      {"Material/Unknown.mat", R"({"shader": "Chrome"})", ""},
      {"Material/BadColour.mat", R"({"shader": "Standard", "colors": {"_Color": [1, 0]}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Clears the previous case's source, which would otherwise make this pack fail for the wrong
    // reason.
    fs::remove_all(root / "res");
    Source(c.path, c.text);
    try {
      Pack();
      ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // Checked once after all the cases: none of the failed packs may have left an output folder.
  EXPECT_FALSE(fs::exists(root / "out/Android"));
}

}  // namespace
