// The material block pool: shared blocks per key, the first component's values, order of
// registration, re-application and removal.

#include <nlohmann/json.hpp>

#include "MapFixture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "view/BaseMatBlock.h"
#include "view/MatBlockPool.h"

using engine::Color;

namespace {

// Sets up a pool and offers helpers that create renderers with blocks. The pool is created before
// the block components because they look for it when they start, and one that starts without a
// pool gets no block.
class MatBlockTest : public viewtest::MapFixture {
 protected:
  void SetUp() override {
    // The base must run first, since its reset of the world would remove a pool created before it.
    MapFixture::SetUp();
    pool = engine::SceneObject::Create("pool")->AddComponent<MatBlockPool>();
  }

  // A renderer with a toon block of that key and lit colour, started.
  ToonMatBlock* Toon(const std::string& key, Color lit) {
    auto object = engine::SceneObject::Create("house");
    object->AddComponent<engine::MeshRenderer>();
    auto* block = object->AddComponent<ToonMatBlock>();
    // Key and colour have to be set before the frame below: the component registers when it
    // starts, and the first one of a key writes its values into the shared block then.
    block->key = key;
    block->_Color = lit;
    Frame();
    return block;
  }
  // A renderer with a block of that kind given these scene-file fields, not yet started.
  template <class Block>
  engine::MeshRenderer* Configured(const char* fields) {
    auto object = engine::SceneObject::Create("configured");
    auto* renderer = object->AddComponent<engine::MeshRenderer>();
    // No frame runs here, so a test can configure several objects and start them all with one
    // Frame.
    object->AddComponent<Block>()->Configure(nlohmann::json::parse(fields));
    return renderer;
  }
  static Color Shown(ToonMatBlock* b) {
    // Reads the renderer's own property block, not the pool's, so it tells what was last applied
    // and not what the shared block now holds.
    return b->Object().GetComponent<engine::MeshRenderer>()->GetPropertyBlock().GetColor("_Color");
  }

  MatBlockPool* pool = nullptr;
};

// The first component of a key decides the colours: the second asks for green, gets the same block
// and shows red. Components are listed in the order they registered.
TEST_F(MatBlockTest, SharedKeysShowTheFirstComponentsColours) {
  auto* first = Toon("roof", {1, 0, 0, 1});
  auto* second = Toon("roof", {0, 1, 0, 1});
  EXPECT_EQ(Shown(first), (Color{1, 0, 0, 1}));
  EXPECT_EQ(Shown(second), (Color{1, 0, 0, 1}));
  EXPECT_EQ(first->block, second->block);
  EXPECT_FALSE(first->isNoInit);
  EXPECT_EQ(pool->Find("roof")->components, (std::vector<BaseMatBlock*>{first, second}));
}

TEST_F(MatBlockTest, AKeysBlockOutlivesItsCreator) {
  auto* first = Toon("roof", {1, 0, 0, 1});
  // Fetched before the destroy, since the component must not be read after the frame that removes
  // it.
  auto block = first->block;
  engine::SceneObject::Destroy(&first->Object());
  Frame();
  // Find still returns the key's entry; only its list of components has become empty.
  EXPECT_EQ(pool->Find("roof")->components.size(), 0u);
  auto* later = Toon("roof", {0, 0, 1, 1});
  EXPECT_EQ(later->block, block);
  EXPECT_EQ(Shown(later), (Color{1, 0, 0, 1}));  // its own values are not written
}

TEST_F(MatBlockTest, ChangedBlocksReachRegisteredRenderersOnlyWhenReapplied) {
  auto* a = Toon("roof", {1, 0, 0, 1});
  auto* b = Toon("wall", {0, 1, 0, 1});
  // A third component that is gone before the update, so that reapplying "roof" has to cope with a
  // member that has left.
  auto* gone = Toon("roof", {0, 0, 0, 1});
  engine::SceneObject::Destroy(&gone->Object());
  Frame();
  pool->blocks["roof"]->SetColor("_Color", {0, 0, 1, 1});
  EXPECT_EQ(Shown(a), (Color{1, 0, 0, 1}));  // renderers hold copies
  pool->UpdateAllMeshRenderer();
  EXPECT_EQ(Shown(a), (Color{0, 0, 1, 1}));
  // Updating everything applies each key's own block, so the wall keeps its green.
  EXPECT_EQ(Shown(b), (Color{0, 1, 0, 1}));
  // A key is listed once, at its first registration, although "roof" registered twice.
  EXPECT_EQ(pool->KeyOrder(), (std::vector<std::string>{"roof", "wall"}));
  pool->blocks["roof"]->SetColor("_Color", {1, 1, 1, 1});
  // An unknown key is ignored without an error and, as the last check shows, no entry is made for
  // it.
  pool->UpdateMeshRenderer("no such key");
  EXPECT_EQ(Shown(a), (Color{0, 0, 1, 1}));  // no other key's renderers reapplied
  EXPECT_EQ(pool->Find("no such key"), nullptr);
}

TEST_F(MatBlockTest, SceneFileFieldsReachTheBlockUnderTheirOwnNames) {
  // The colours have three numbers each; the missing alpha is read as 1, as the expected values
  // show.
  auto* house = Configured<ToonMatBlock>(
      R"({"key": "roof", "_Color": [1, 0, 0], "_HColor": [0, 1, 0], "_SColor": [0, 0, 1]})");
  auto* grass = Configured<VegetationMatBlock>(
      R"({"key": "grass", "_Color1": [1, 1, 0], "_Color2": [0, 1, 1], "_Color2Level": 3, "_Color2Fade": 4})");
  // Starts both objects, which is when the configured values reach the renderers.
  Frame();
  const engine::PropertyBlock toon = house->GetPropertyBlock(), vegetation = grass->GetPropertyBlock();
  EXPECT_EQ(toon.GetColor("_Color"), (Color{1, 0, 0, 1}));
  EXPECT_EQ(toon.GetColor("_HColor"), (Color{0, 1, 0, 1}));
  EXPECT_EQ(toon.GetColor("_SColor"), (Color{0, 0, 1, 1}));
  EXPECT_EQ(vegetation.GetColor("_Color1"), (Color{1, 1, 0, 1}));
  EXPECT_EQ(vegetation.GetColor("_Color2"), (Color{0, 1, 1, 1}));
  EXPECT_EQ(vegetation.GetFloat("_Color2Level"), 3);
  EXPECT_EQ(vegetation.GetFloat("_Color2Fade"), 4);
}

TEST_F(MatBlockTest, AnEmptyKeyOrNoPoolGivesNoBlock) {
  auto* unkeyed = Toon("", {1, 0, 0, 1});
  EXPECT_EQ(unkeyed->block, nullptr);
  EXPECT_FALSE(unkeyed->Object().GetComponent<engine::MeshRenderer>()->HasPropertyBlock());
  // The empty key leaves no entry in the pool either, so unkeyed components do not end up sharing
  // a block.
  EXPECT_TRUE(pool->blocks.empty());
  // Clears MatBlockPool::Instance at once, without a frame. The fixture's pool pointer must not be
  // used after this.
  engine::SceneObject::DestroyImmediate(&pool->Object());
  EXPECT_EQ(MatBlockPool::Instance, nullptr);
  auto* orphan = Toon("roof", {1, 0, 0, 1});
  EXPECT_EQ(orphan->block, nullptr);
  // Removed here so that the component's own teardown also runs while there is no pool.
  engine::SceneObject::DestroyImmediate(&orphan->Object());
}

TEST_F(MatBlockTest, VariantsWriteTheirPropertiesByName) {
  auto object = engine::SceneObject::Create("tree");
  auto* renderer = object->AddComponent<engine::MeshRenderer>();
  auto* block = object->AddComponent<VegetationMatBlock>();
  block->key = "tree";
  block->_Color2Level = 2;
  block->_Color2Fade = 0.5f;
  Frame();
  auto applied = renderer->GetPropertyBlock();
  EXPECT_EQ(applied.GetFloat("_Color2Level"), 2.0f);
  EXPECT_EQ(applied.GetFloat("_Color2Fade"), 0.5f);
  // The colours were not set above, so these checks show that untouched fields are written with
  // their defaults.
  EXPECT_EQ(applied.GetColor("_Color1"), block->_Color1);
  EXPECT_EQ(applied.GetColor("_Color2"), block->_Color2);
}

// The variants start from their shader's own defaults and read the scene file's values by
// the same property names.
TEST_F(MatBlockTest, DefaultsAreTheShadersAndSceneFieldsOverrideThem) {
  // No frame runs in this test: the defaults are there as soon as the component is added.
  auto* block = engine::SceneObject::Create("tree")->AddComponent<VegetationMatBlock>();
  // Each property is matched by name, with everything that is not the first colour or the level
  // falling to the other field. A further property in the shader would need a branch of its own.
  for (const engine::ShaderProperty& p : engine::Shaders::Describe("Vegetation").properties) {
    if (p.isColor)
      EXPECT_EQ(p.name == "_Color1" ? block->_Color1 : block->_Color2, p.color) << p.name;
    else
      EXPECT_EQ(p.name == "_Color2Level" ? block->_Color2Level : block->_Color2Fade, p.value) << p.name;
  }
  block->Configure(nlohmann::json{{"key", "pine"}, {"_Color2", {0, 0, 1, 1}}, {"_Color2Fade", 3}});
  EXPECT_EQ(block->key, "pine");
  EXPECT_EQ(block->_Color2, (Color{0, 0, 1, 1}));
  EXPECT_EQ(block->_Color2Fade, 3.0f);
  // A field the scene file does not name keeps its default. The index relies on _Color1 being the
  // shader's first property.
  EXPECT_EQ(block->_Color1, engine::Shaders::Describe("Vegetation").properties[0].color);
}

}  // namespace
