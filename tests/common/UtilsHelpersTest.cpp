// The Utils helpers that reach scene objects, files and the scene UI: instantiation and its
// renaming, texture and text files, button sprites, child lookup, removing children and
// scrolling a list to an item.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "common/Utils.h"
#include "engine/Player.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "ui/Image.h"
#include "ui/ListLayout.h"
#include "ui/ToolkitComponents.h"

using engine::SceneObject;

namespace {

namespace fs = std::filesystem;

std::string Png(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 128);
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

class UtilsHelpersTest : public ::testing::Test {
 protected:
  UtilsHelpersTest() {
    ui::RegisterToolkitComponents();
    engine::World::Get().Reset();
    dir = fs::temp_directory_path() / ("velmora-utils-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~UtilsHelpersTest() override {
    engine::World::Get().Reset();
    fs::remove_all(dir);
  }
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

TEST_F(UtilsHelpersTest, CreateInstanceDropsEveryCloneFromTheName) {
  engine::Template tree("tree", nlohmann::json{{"name", "Tree"}, {"transform", {{"position", {1, 0, 0}}}}});
  engine::Template odd("odd", nlohmann::json{{"name", "Odd(Clone)Tree(Clone)"}, {"active", false}});
  auto parent = SceneObject::Create("parent");
  parent->transform().SetLocalPosition({0, 5, 0});

  auto a = Utils::CreateInstance(&tree);
  EXPECT_EQ(a->Name(), "Tree");
  EXPECT_EQ(a->transform().Parent(), nullptr);
  auto b = Utils::CreateInstance(&odd);
  EXPECT_EQ(b->Name(), "OddTree");
  EXPECT_FALSE(b->ActiveSelf());  // keeps the template's state
  auto c = Utils::CreateInstance(&odd, &parent->transform(), true);
  EXPECT_TRUE(c->ActiveSelf());
  EXPECT_EQ(c->Name(), "OddTree");
  auto d = Utils::CreateInstance(&tree, &parent->transform(), false);
  EXPECT_FALSE(d->ActiveSelf());
  EXPECT_EQ(d->transform().LocalPosition(), (engine::Vector3{1, 0, 0}));  // local placement kept
  EXPECT_EQ(d->transform().Position(), (engine::Vector3{1, 5, 0}));
  auto e = Utils::CreateInstance(a.get(), &parent->transform(), true);
  EXPECT_EQ(e->Name(), "Tree");

  EXPECT_THROW(Utils::CreateInstance(static_cast<const engine::Template*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(Utils::CreateInstance(static_cast<const SceneObject*>(nullptr)), std::invalid_argument);
  EXPECT_THROW(Utils::CreateInstance(&tree, nullptr, true), std::invalid_argument);
}

TEST_F(UtilsHelpersTest, FileStreamLoadTextureDecodesImagesAndGivesNothingOtherwise) {
  Write(dir / "a.png", Png(3, 7));
  auto texture = Utils::FileStreamLoadTexture((dir / "a.png").string());
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 7);
  EXPECT_EQ(Utils::FileStreamLoadTexture((dir / "missing.png").string()), nullptr);
  Write(dir / "b.png", "not an image");
  EXPECT_EQ(Utils::FileStreamLoadTexture((dir / "b.png").string()), nullptr);
  EXPECT_THROW(Utils::FileStreamLoadTexture(dir.string()), std::runtime_error);
}

TEST_F(UtilsHelpersTest, FileReadAllTextHonoursByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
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
  EXPECT_FALSE(Utils::FileReadAllText((dir / "missing.txt").string()).has_value());
  EXPECT_THROW(Utils::FileReadAllText(dir.string()), std::runtime_error);
}

TEST_F(UtilsHelpersTest, FileWriteAllTextMakesTheFolderChainAndReplacesTheFile) {
  fs::path file = dir / "a/b/c/save.json";
  Utils::FileWriteAllText(file.string(), "first, longer text");
  Utils::FileWriteAllText(file.string(), "héllo");
  EXPECT_EQ(Read(file), "héllo");  // no byte-order mark, nothing of the old text
  EXPECT_THROW(Utils::FileWriteAllText(dir.string(), "x"), std::runtime_error);
  Write(dir / "file", "x");
  EXPECT_THROW(Utils::FileWriteAllText((dir / "file/inside.txt").string(), "x"), std::runtime_error);
}

TEST_F(UtilsHelpersTest, SetBtnSpriteSetsEveryStateAndTheImage) {
  auto texture = std::make_shared<engine::Texture2D>("t", 4, 4);
  auto normal = std::make_shared<engine::Sprite>("normal", texture, engine::SpriteRect{0, 0, 2, 2});
  auto disabled = std::make_shared<engine::Sprite>("disabled", texture, engine::SpriteRect{2, 2, 2, 2});
  auto other = std::make_shared<engine::Sprite>("other", texture, engine::SpriteRect{0, 2, 2, 2});
  auto button = Build(R"({"name": "b", "components": [{"type": "SpriteButton"}, {"type": "Image"}]})");
  auto& b = *button->GetComponent<ui::SpriteButton>();
  Utils::SetBtnSprite(b, normal, disabled);
  EXPECT_EQ(b.spriteState.highlightedSprite, normal);
  EXPECT_EQ(b.spriteState.pressedSprite, normal);
  EXPECT_EQ(b.spriteState.selectedSprite, normal);
  EXPECT_EQ(b.spriteState.disabledSprite, disabled);
  EXPECT_EQ(button->GetComponent<ui::Image>()->sprite, normal);
  // Without a disabled sprite the current one stays.
  Utils::SetBtnSprite(b, other, nullptr);
  EXPECT_EQ(b.spriteState.disabledSprite, disabled);
  EXPECT_EQ(b.spriteState.pressedSprite, other);
  // A button without an image only changes its states.
  auto bare = Build(R"({"name": "b", "components": [{"type": "SpriteButton"}]})");
  Utils::SetBtnSprite(*bare->GetComponent<ui::SpriteButton>(), normal, nullptr);
  EXPECT_EQ(bare->GetComponent<ui::SpriteButton>()->spriteState.disabledSprite, nullptr);
}

TEST_F(UtilsHelpersTest, GetChildGameObjectSearchesDepthFirstFromItselfInactiveIncluded) {
  auto root = Build(R"({"name": "x", "children": [
      {"name": "a", "active": false, "children": [{"name": "target", "tag": "deep"}]},
      {"name": "target", "tag": "shallow"}]})");
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "x"), root.get());
  ASSERT_NE(Utils::GetChildGameObject(root.get(), "target"), nullptr);
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "target")->Tag(), "deep");
  EXPECT_EQ(Utils::GetChildGameObject(root.get(), "Target"), nullptr);
  EXPECT_EQ(Utils::GetChildGameObject(nullptr, "x"), nullptr);
}

TEST_F(UtilsHelpersTest, RemoveChildrenDestroysEveryChildAtOnce) {
  auto root =
      Build(R"({"name": "x", "children": [{"name": "a"}, {"name": "b", "children": [{"name": "c"}]}]})");
  auto b = root->transform().GetChild(1).Object().shared_from_this();
  Utils::RemoveChildren(root.get());
  EXPECT_EQ(root->transform().ChildCount(), 0);
  EXPECT_TRUE(b->IsDestroyed());
  Utils::RemoveChildren(root.get());
  Utils::RemoveChildren(nullptr);
}

TEST_F(UtilsHelpersTest, FocusItemInScrollMovesTheContentAfterALayoutRefresh) {
  auto view = Build(R"({"name": "view", "transform": {"position": [100, 50, 0]},
    "components": [{"type": "RectBox", "fields": {"width": 200, "height": 100}}],
    "children": [{"name": "content", "components": [{"type": "RectBox"}, {"type": "ListLayout"}],
      "children": [{"name": "i0", "components": [{"type": "RectBox", "fields": {"width": 200, "height": 40}}]},
                   {"name": "i1", "components": [{"type": "RectBox", "fields": {"width": 200, "height": 40}}]},
                   {"name": "i2", "components": [{"type": "RectBox", "fields": {"width": 200, "height": 40}}]}]}]})");
  auto& content = view->transform().GetChild(0).Object();
  auto* contentBox = content.GetComponent<ui::RectBox>();
  auto* item = content.transform().GetChild(2).Object().GetComponent<ui::RectBox>();
  auto* viewBox = view->GetComponent<ui::RectBox>();
  // Before the refresh every item sits at the content's centre; the refresh lines them up
  // (item 2 at y = -40), so a = 0, b = -40, h = 40: 0 + 40 - 20 + 5.
  Utils::FocusItemInScrollY(*item, *contentBox, *viewBox, 5);
  EXPECT_EQ(contentBox->AnchoredPosition(), (engine::Vector2{0, 25}));
  EXPECT_EQ(contentBox->size.y, 120);

  content.GetComponent<ui::ListLayout>()->axis = ui::ListLayout::Axis::Horizontal;
  contentBox->SetAnchoredPosition({0, 0});
  // Horizontal: item 2 at x = 200 of a 600-wide row; 0 - 200 - 100 + 0.
  Utils::FocusItemInScrollX(*item, *contentBox, *viewBox, 0);
  EXPECT_EQ(contentBox->AnchoredPosition(), (engine::Vector2{-300, 0}));
}

TEST_F(UtilsHelpersTest, GetSpriteNeedsAnAssetManager) {
  EXPECT_THROW(Utils::GetSprite("ui_common", "icon"), std::runtime_error);
}

}  // namespace
