// The loaded-atlas registry: lookup, the late atlas request and its handlers, and unloading
// the atlases nothing uses.

#include <gtest/gtest.h>

#include "engine/SpriteAtlases.h"
#include "support/TestImages.h"

using namespace engine;

namespace {

// Makes tiny atlases in memory by serializing one and parsing it back, then checks how the
// registry hands them out, asks handlers for absent ones and drops those nobody holds. The
// registry and its handlers are shared by the whole process, so the fixture cleans up after each
// test, and the tests use atlas names of their own. Ownership decides what is unloaded, which
// makes the order in which the tests release their pointers part of what they check.
std::shared_ptr<SpriteAtlas> MakeAtlas(const std::string& name) {
  return SpriteAtlas::Parse(name,
                            SpriteAtlas::Serialize(name, {{"icon", {0, 0, 2, 2}}},
                                                   testsupport::Png(2, 2, [](int, int) { return Color{}; })));
}

class SpriteAtlasesTest : public ::testing::Test {
 protected:
  // Runs after the test body's locals are gone. Handlers may refer to those locals and must not
  // stay registered, and atlases held only by the registry now count as unused.
  ~SpriteAtlasesTest() override {
    for (int id : handlers) SpriteAtlases::RemoveLateRequestHandler(id);
    SpriteAtlases::UnloadUnused();
  }
  std::vector<int> handlers;
};

TEST_F(SpriteAtlasesTest, ALoadedAtlasAnswersAtOnceAnOtherRaisesTheLateRequest) {
  std::vector<std::string> requested;
  std::shared_ptr<SpriteAtlas> late = MakeAtlas("late_sa");
  handlers.push_back(
      SpriteAtlases::AddLateRequestHandler([&](const std::string& name, const SpriteAtlases::Receiver& r) {
        requested.push_back(name);
        // The handler answers inside the Request call, so the results can be compared right after
        // it. For an unknown name it answers with null.
        r(name == "late_sa" ? late : nullptr);
      }));
  auto loaded = MakeAtlas("loaded_sa");
  SpriteAtlases::Register(loaded);

  std::vector<std::shared_ptr<SpriteAtlas>> received;
  auto receiver = [&](std::shared_ptr<SpriteAtlas> a) { received.push_back(std::move(a)); };
  SpriteAtlases::Request("loaded_sa", receiver);
  SpriteAtlases::Request("late_sa", receiver);
  SpriteAtlases::Request("missing_sa", receiver);
  EXPECT_EQ(requested, (std::vector<std::string>{"late_sa", "missing_sa"}));
  // Each request got exactly one answer, in order, and the one for the missing atlas is a null
  // pointer.
  EXPECT_EQ(received, (std::vector<std::shared_ptr<SpriteAtlas>>{loaded, late, nullptr}));

  // A destroyed atlas is not loaded any more.
  loaded->Destroy();
  // The local pointer still holds the atlas, yet once destroyed it no longer answers for its name
  // and the request goes to the handler.
  SpriteAtlases::Request("loaded_sa", receiver);
  EXPECT_EQ(requested.back(), "loaded_sa");
}

TEST_F(SpriteAtlasesTest, WithoutAHandlerTheReceiverGetsNothing) {
  bool called = false;
  SpriteAtlases::Request("nobody_sa", [&](std::shared_ptr<SpriteAtlas> a) {
    called = true;
    EXPECT_EQ(a, nullptr);
  });
  EXPECT_TRUE(called);
  // This handler never calls its receiver. If it were still registered, the request below would
  // leave called false.
  int id = SpriteAtlases::AddLateRequestHandler([](const std::string&, const SpriteAtlases::Receiver&) {});
  SpriteAtlases::RemoveLateRequestHandler(id);
  called = false;
  SpriteAtlases::Request("nobody_sa", [&](std::shared_ptr<SpriteAtlas>) { called = true; });
  EXPECT_TRUE(called);
}

TEST_F(SpriteAtlasesTest, UnloadUnusedKeepsAtlasesWhoseAtlasSpriteOrTextureIsHeld) {
  // Clears leftovers first, so the count taken next covers only atlases that something still uses.
  SpriteAtlases::UnloadUnused();
  const size_t before = SpriteAtlases::LoadedCount();
  auto held = MakeAtlas("held_sa");
  auto spriteHeld = MakeAtlas("sprite_held_sa");
  auto textureHeld = MakeAtlas("texture_held_sa");
  auto unused = MakeAtlas("unused_sa");
  // The list holds copies of the pointers, but only until the loop ends, so it does not keep any
  // atlas in use later.
  for (const auto& a : {held, spriteHeld, textureHeld, unused}) SpriteAtlases::Register(a);
  auto sprite = spriteHeld->GetSprite("icon");
  auto texture = textureHeld->Texture();
  std::weak_ptr<SpriteAtlas> unusedWeak = unused;
  // From here one atlas is reachable only through its sprite, one only through its texture, and
  // the unused one only through the registry.
  spriteHeld.reset();
  textureHeld.reset();
  unused.reset();

  EXPECT_EQ(UnloadUnusedAssets(), 1u);
  EXPECT_TRUE(unusedWeak.expired());
  EXPECT_EQ(SpriteAtlases::LoadedCount(), before + 3);
  EXPECT_NE(SpriteAtlases::Find("sprite_held_sa"), nullptr);
  EXPECT_NE(SpriteAtlases::Find("texture_held_sa"), nullptr);
  EXPECT_EQ(SpriteAtlases::Find("unused_sa"), nullptr);

  sprite.reset();
  texture.reset();
  held.reset();
  // With the last holders gone, the remaining three are released together and the count returns to
  // where it began.
  EXPECT_EQ(UnloadUnusedAssets(), 3u);
  EXPECT_EQ(SpriteAtlases::LoadedCount(), before);
}

TEST_F(SpriteAtlasesTest, ALaterAtlasOfTheSameNameReplacesTheEarlier) {
  auto first = MakeAtlas("twice_sa");
  auto second = MakeAtlas("twice_sa");
  SpriteAtlases::Register(first);
  SpriteAtlases::Register(second);
  // Both atlases carry the same name, so the comparison is by pointer: the second one is found
  // even though the first is still held.
  EXPECT_EQ(SpriteAtlases::Find("twice_sa"), second);
}

}  // namespace
