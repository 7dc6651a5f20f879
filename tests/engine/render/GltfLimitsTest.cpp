// glTF files that state offsets, counts, strides and node graphs no real model has: each is
// refused with an error naming the file, the accessor, view or node, and the limit, before
// anything past a buffer is read and without walking a graph more than once.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/GltfAccessors.h"
#include "engine/render/Mesh.h"
#include "support/TestImages.h"

using engine::Mesh;
using nlohmann::json;

namespace {

// Builds small glTF models as JSON in memory, spoils a value or the node graph, and checks the
// error with which Mesh::LoadGltfFromMemory refuses them. Triangles makes a sound model whose
// buffer travels inside it as a data URI encoded by Base64; the tests change that model and
// RefusalOf turns the loader's exception into text to search. Sound models close to the limits are
// loaded as well, so that a check which refuses too much fails here too.
std::string Base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The casts to an unsigned byte matter: a negative char would be sign-extended and set bits
    // that belong to its neighbours.
    uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
    out += digits[chunk >> 18 & 63];
    out += digits[chunk >> 12 & 63];
    out += i + 1 < bytes.size() ? digits[chunk >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
  }
  return out;
}

// `vertices` float positions (all zero) and, after them, a triangle's three 16-bit indices;
// accessor 0 holds the positions, accessor 1 the indices, one node shows the mesh.
json Triangles(size_t vertices) {
  // The explicit length of 6 is needed because the literal begins with a zero byte and would
  // otherwise give an empty string. Three vertices make 36 + 6 = 42 bytes, the sizes quoted in the
  // messages below.
  const std::string buffer = std::string(vertices * 12, '\0') + std::string("\0\0\1\0\2\0", 6);
  return {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"mesh", 0}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
      {"accessors",
       {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
        {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}}},
      {"bufferViews",
       {{{"buffer", 0}, {"byteLength", vertices * 12}},
        {{"buffer", 0}, {"byteOffset", vertices * 12}, {"byteLength", 6}}}},
      {"buffers",
       {{{"byteLength", buffer.size()}, {"uri", "data:application/octet-stream;base64," + Base64(buffer)}}}}};
}

// Gives "loaded" when nothing is thrown, which matches no expected message. Only runtime_error is
// caught, so an exception of another kind, such as one from the JSON library, escapes and fails
// the test.
std::string RefusalOf(const json& model) {
  try {
    Mesh::LoadGltfFromMemory("Model/Hostile.gltf", model.dump(), "");
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "loaded";
}

TEST(GltfLimitsTest, AccessorsAndViewsReachingPastTheirBufferAreRefusedWithoutWrapping) {
  constexpr uint64_t kWraps = 18446744073709551600ull;  // 2^64 - 16
  struct Case {
    const char* name;
    json patch;  // merged into the triangle model
    const char* message;
  };
  // The numbers are picked so that a plain 64-bit sum or product looks harmless. An offset of 2^64
  // - 16 plus two elements of 12 bytes wraps round to 8, within the view's 36. The count 2^62 + 1
  // times 12 wraps to 12. The view at that offset with 32 bytes seems to end at 16, within the
  // buffer's 42.
  const Case cases[] = {
      {"an offset that wraps the end of the view",
       {{"accessors", {{{"byteOffset", kWraps}, {"count", 2}}}}},
       "accessor 0: byteOffset 18446744073709551600 and count 2 (12-byte elements, 12 bytes apart) reach "
       "past the 36 bytes of bufferView 0"},
      {"a count whose size does not fit in memory",
       {{"accessors", {{{"count", 4611686018427387905ull}}}}},
       "accessor 0: byteOffset 0 and count 4611686018427387905"},
      {"a huge count at the largest stride",
       {{"bufferViews", {{{"byteStride", 252}}}}, {"accessors", {{{"count", 1ull << 40}}}}},
       "accessor 0: byteOffset 0 and count 1099511627776 (12-byte elements, 252 bytes apart)"},
      {"a view whose offset wraps the end of the buffer",
       {{"bufferViews", {{{"byteOffset", kWraps}, {"byteLength", 32}}}}},
       "bufferView 0: byteOffset 18446744073709551600 and byteLength 32 reach past the 42 bytes of buffer 0"},
      {"a stride shorter than an element",
       {{"bufferViews", {{{"byteStride", 4}}}}},
       "bufferView 0: byteStride 4 is less than the 12 bytes of an element of accessor 0"},
      {"indices that wrap",
       {{"accessors", {json::object(), {{"byteOffset", kWraps}, {"count", 2}}}}},
       "accessor 1: byteOffset 18446744073709551600 and count 2 (2-byte elements, 2 bytes apart)"},
      {"a view of a buffer that does not exist", {{"bufferViews", {{{"buffer", 3}}}}}, "buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json model = Triangles(3);
    // Items are merged by position and only the keys they name are replaced. An empty object skips
    // a place, which is how the index case reaches accessor 1 without touching accessor 0.
    for (const auto& [list, items] : c.patch.items())
      for (size_t i = 0; i < items.size(); ++i) model[list][i].update(items[i]);
    const std::string refusal = RefusalOf(model);
    EXPECT_TRUE(refusal.starts_with("model Model/Hostile.gltf")) << refusal;
    EXPECT_NE(refusal.find(c.message), std::string::npos) << refusal;
  }
  // The unpatched model loads, so the refusals above come from the patches.
  EXPECT_EQ(Mesh::LoadGltfFromMemory("fine", Triangles(3).dump(), "")->Indices().size(), 3u);
}

TEST(GltfLimitsTest, ImagesInsideAModelAreNeverDecoded) {
  // Meshes take no images: one whose header claims 16384 x 16384 pixels costs nothing.
  json model = Triangles(3);
  model["images"] = {
      {{"uri", "data:image/png;base64," + Base64(testsupport::PngClaimingSize(16384, 16384))}}};
  model["textures"] = {{{"source", 0}}};
  EXPECT_EQ(Mesh::LoadGltfFromMemory("textured", model.dump(), "")->Indices().size(), 3u);
}

TEST(GltfLimitsTest, ANodeReachedTwiceIsRefusedAtOnce) {
  // 61 nodes, each listing the next one twice: 2^60 paths through a 3 KB file.
  json doubled = Triangles(3);
  doubled["nodes"] = json::array();
  for (int i = 0; i < 61; ++i)
    doubled["nodes"].push_back(i < 60 ? json{{"mesh", 0}, {"children", {i + 1, i + 1}}} : json{{"mesh", 0}});
  // Node 60 is named because a depth-first walk first goes down to the end of the chain, then
  // meets 60 again as the second child of 59. The chain of 61 stays under the depth limit of 64,
  // which would otherwise answer first.
  EXPECT_NE(RefusalOf(doubled).find("node 60 is reached twice (a node has one parent)"), std::string::npos)
      << RefusalOf(doubled);

  json cycle = Triangles(3);
  cycle["nodes"] = {{{"mesh", 0}, {"children", {1}}}, {{"children", {0}}}};
  EXPECT_NE(RefusalOf(cycle).find("node 0 is reached twice"), std::string::npos) << RefusalOf(cycle);

  json twoParents = Triangles(3);
  // Both parents are roots of the scene, so visited nodes must be remembered across roots and not
  // just along one path.
  twoParents["scenes"][0]["nodes"] = {0, 1};
  twoParents["nodes"] = {{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}};
  EXPECT_NE(RefusalOf(twoParents).find("node 2 is reached twice"), std::string::npos)
      << RefusalOf(twoParents);

  // Each node here has a single parent, so only the depth limit can stop the walk.
  json deep = Triangles(3);
  deep["nodes"] = json::array();
  for (int i = 0; i < 80; ++i)
    deep["nodes"].push_back(i < 79 ? json{{"children", {i + 1}}} : json{{"mesh", 0}});
  EXPECT_NE(RefusalOf(deep).find("more than 64 nodes deep"), std::string::npos) << RefusalOf(deep);

  // One mesh shown by several nodes that are each placed once is a model like any other.
  json shared = Triangles(3);
  shared["nodes"] = {{{"mesh", 0}, {"children", {1, 2}}}, {{"mesh", 0}}, {{"mesh", 0}}};
  EXPECT_EQ(Mesh::LoadGltfFromMemory("shared", shared.dump(), "")->Indices().size(), 9u);
}

TEST(GltfLimitsTest, NodesSharingALargeMeshStopAtTheVertexLimit) {
  // 65 nodes showing one mesh of 65536 vertices: a 1 MB file asking for 4.3 million vertices.
  json model = Triangles(65536);
  model["nodes"] = json::array();
  json children = json::array();
  for (int i = 1; i <= 64; ++i) {
    children.push_back(i);
    model["nodes"].push_back({{"mesh", 0}});
  }
  // The 64 nodes were stored at 0 to 63; putting the root in front moves them to 1 to 64, the
  // numbers its children list already uses.
  model["nodes"].insert(model["nodes"].begin(), json{{"mesh", 0}, {"children", children}});
  EXPECT_NE(RefusalOf(model).find("more than " + std::to_string(engine::kMostModelVertices) + " vertices"),
            std::string::npos)
      << RefusalOf(model).substr(0, 200);
  // Drops child 64, leaving the root and 63 children: 64 x 65536 = 4194304 vertices, which must
  // load, while 65 x 65536 = 4259840 must not. The node stays in the list but is no longer
  // reached, so it does not count.
  model["nodes"][0]["children"].erase(63);
  EXPECT_EQ(Mesh::LoadGltfFromMemory("large", model.dump(), "")->Positions().size(), 64u * 65536u);
}

}  // namespace
