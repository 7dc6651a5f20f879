// The Utils helpers that reach scene objects and files: instantiation and its renaming,
// texture and text files, child lookup and removing children.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Utils.h"
#include "engine/Engine.h"
#include "engine/LifecycleLog.h"
#include "engine/Player.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "support/TestImages.h"

using engine::SceneObject;

namespace {

namespace fs = std::filesystem;

// An image of one flat colour, for tests that look at nothing but its size.
std::string Png(int width, int height) {
  return testsupport::Png(width, height, [](int, int) { return engine::Color{0.5f, 0.5f, 0.5f, 0.5f}; });
}

// Gives each test an empty world and an empty folder of its own, and clears both again afterwards.
class UtilsHelpersTest : public ::testing::Test {
 protected:
  UtilsHelpersTest() {
    engine::World::Get().Reset();
    // The process id keeps test processes running side by side out of each other's folder; one
    // left over under the same id is removed first.
    dir = fs::temp_directory_path() / ("velmora-utils-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~UtilsHelpersTest() override {
    engine::World::Get().Reset();
    fs::remove_all(dir);
  }
  // Binary mode keeps byte-order marks and zero bytes as given. The temporary stream closes at the
  // end of the statement, so the file is complete when the test reads it.
  void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::shared_ptr<SceneObject> Build(const char* json) {
    return engine::Scenes::Build(nlohmann::json::parse(json), nullptr);
  }

  engine::Player player{engine::Player::Settings{}};
  fs::path dir;
};

TEST_F(UtilsHelpersTest, ACopyThatCannotBuildNamesTheTemplate) {
  // Makes the type name "ParticleSystem" known, so that the build gets as far as the bad field.
  engine::RegisterEngineComponents();
  engine::Template steam("steam.prefabab", nlohmann::json::parse(R"({"name": "Steam", "components": [
        {"type": "ParticleSystem", "fields": {"maxParticles": 2147483647}}]})"));
  // Caught by hand because the whole message is compared: it must name the template, the
  // component, the field, the range and the value.
  try {
    Utils::CreateInstance(&steam);
    ADD_FAILURE() << "copied";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(
        e.what(),
        "template steam.prefabab: ParticleSystem field \"maxParticles\": expected a whole number from 0 "
        "to 1000000, not 2147483647");
  }
}

TEST_F(UtilsHelpersTest, CreateInstanceDropsEveryCloneFromTheName) {
  engine::Template tree("tree", nlohmann::json{{"name", "Tree"}, {"transform", {{"position", {1, 0, 0}}}}});
  // One "(Clone)" stands in the middle of the name, so cutting just the ending would leave
  // "Odd(Clone)Tree".
  engine::Template odd("odd", nlohmann::json{{"name", "Odd(Clone)Tree(Clone)"}, {"active", false}});
  auto parent = SceneObject::Create("parent");
  parent->transform().SetLocalPosition({0, 5, 0});

  auto a = Utils::CreateInstance(&tree);
  EXPECT_EQ(a->Name(), "Tree");
  EXPECT_EQ(a->transform().Parent(), nullptr);
  auto b = Utils::CreateInstance(&odd);
  EXPECT_EQ(b->Name(), "OddTree");
  EXPECT_FALSE(b->ActiveSelf());  // keeps the template's state
  // The flag overrides the template's own state in both directions: it switches this inactive
  // template on and, for `d`, an active one off.
  auto c = Utils::CreateInstance(&odd, &parent->transform(), true);
  EXPECT_TRUE(c->ActiveSelf());
  EXPECT_EQ(c->Name(), "OddTree");
  auto d = Utils::CreateInstance(&tree, &parent->transform(), false);
  EXPECT_FALSE(d->ActiveSelf());
  EXPECT_EQ(d->transform().LocalPosition(), (engine::Vector3{1, 0, 0}));  // local placement kept
  // The local (1, 0, 0) is added to the parent's (0, 5, 0).
  EXPECT_EQ(d->transform().Position(), (engine::Vector3{1, 5, 0}));
  // The source may also be an object in the scene instead of a template.
  auto e = Utils::CreateInstance(a.get(), &parent->transform(), true);
  EXPECT_EQ(e->Name(), "Tree");

  // The casts pick the overload, since a bare nullptr would fit both.
  EXPECT_THROW(Utils::CreateInstance(static_cast<const engine::Template*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(Utils::CreateInstance(static_cast<const SceneObject*>(nullptr)), std::invalid_argument);
  // The form with a parent insists on one; a copy without a parent is made by the short form.
  EXPECT_THROW(Utils::CreateInstance(&tree, nullptr, true), std::invalid_argument);
}

TEST_F(UtilsHelpersTest, FileStreamLoadTextureDecodesImagesAndKeepsTheBlankTextureOtherwise) {
  // Width and height differ, so swapping them would be noticed.
  Write(dir / "a.png", Png(3, 7));
  auto texture = Utils::FileStreamLoadTexture((dir / "a.png").string());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 7);
  // Three failures, three results: a missing file gives null, a file that is no image gives the
  // blank 10 by 10 texture, and a folder throws.
  EXPECT_EQ(Utils::FileStreamLoadTexture((dir / "missing.png").string()), nullptr);
  Write(dir / "b.png", "not an image");
  auto blank = Utils::FileStreamLoadTexture((dir / "b.png").string());
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Width(), 10);
  EXPECT_EQ(blank->Height(), 10);
  EXPECT_THROW(Utils::FileStreamLoadTexture(dir.string()), std::runtime_error);
}

TEST_F(UtilsHelpersTest, FileReadAllTextHonoursByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // The mark picks the decoding, and without one the bytes are UTF-8. UTF-32 LE starts with the
  // same FF FE as UTF-16 LE, so the longer mark has to be tried first. In the UTF-16 LE case 3D D8
  // 02 DE is the pair D83D DE02, which is U+1F602. The explicit lengths are needed because the
  // literals contain zero bytes, and they are split where a letter would otherwise join the hex
  // escape.
  const Case cases[] = {
      {"plain", "grüß", "grüß"},
      {"utf8 bom", "\xEF\xBB\xBFgrüß", "grüß"},
      {"utf16 le",
       std::string("\xFF\xFE"
                   "a\0\xE9\0=\xD8\x02\xDE",
                   10),
       "aé\xF0\x9F\x98\x82"},
      {"utf16 be", std::string("\xFE\xFF\0a\0\xE9", 6), "aé"},
      {"utf16 lone surrogate", std::string("\xFF\xFE\x3D\xD8", 4), "\xEF\xBF\xBD"},
      {"utf32 le", std::string("\xFF\xFE\0\0a\0\0\0", 8), "a"},
      {"utf32 be", std::string("\0\0\xFE\xFF\0\0\0a", 8), "a"},
      {"bad bytes",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(dir / "t.txt", c.bytes);
    auto text = Utils::FileReadAllText((dir / "t.txt").string());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
  }
  // No value means no file; an empty file gives an empty text.
  EXPECT_FALSE(Utils::FileReadAllText((dir / "missing.txt").string()).has_value());
  EXPECT_THROW(Utils::FileReadAllText(dir.string()), std::runtime_error);
}

TEST_F(UtilsHelpersTest, FileWriteAllTextMakesTheFolderChainAndReplacesTheFile) {
  fs::path file = dir / "a/b/c/save.json";
  // The first text is longer than the second, so a file not cut back would keep its tail.
  Utils::FileWriteAllText(file.string(), "first, longer text");
  Utils::FileWriteAllText(file.string(), "héllo");
  EXPECT_EQ(Read(file), "héllo");  // no byte-order mark, nothing of the old text
  EXPECT_THROW(Utils::FileWriteAllText(dir.string(), "x"), std::runtime_error);
  // A plain file stands where a folder is needed, so the folder chain cannot be made.
  Write(dir / "file", "x");
  EXPECT_THROW(Utils::FileWriteAllText((dir / "file/inside.txt").string(), "x"), std::runtime_error);
}

TEST_F(UtilsHelpersTest, GetChildGameObjectSearchesDepthFirstFromItselfInactiveIncluded) {
  // The two targets tell the search orders apart: depth first finds the one under "a" although "a"
  // is inactive, while a search level by level would find the shallow one.
  auto root = Build(R"({"name": "x", "children": [
      {"name": "a", "active": false, "children": [{"name": "target", "tag": "deep"}]},
      {"name": "target", "tag": "shallow"}]})");
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "x"), root.get());
  ASSERT_NE(Utils::GetChildGameObject(root.get(), "target"), nullptr);
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "target")->Tag(), "deep");
  // Names are compared with case.
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "Target"), nullptr);
  EXPECT_EQ(Utils::GetChildGameObject(nullptr, "x"), nullptr);
}

TEST_F(UtilsHelpersTest, RemoveChildrenDestroysEveryChildAtOnce) {
  auto root =
      Build(R"({"name": "x", "children": [{"name": "a"}, {"name": "b", "children": [{"name": "c"}]}]})");
  // Holds a reference, so the object can still be asked for its state after it is removed.
  auto b = root->transform().GetChild(1).Object().shared_from_this();
  Utils::RemoveChildren(root.get());
  // Checked without stepping a frame: the children are gone when the call returns.
  EXPECT_EQ(root->transform().ChildCount(), 0);
  EXPECT_TRUE(b->IsDestroyed());
  // An object without children and a null pointer are both accepted and do nothing.
  Utils::RemoveChildren(root.get());
  Utils::RemoveChildren(nullptr);
}

}  // namespace
