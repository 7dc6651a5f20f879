// The Utils members that reach the UI toolkit and the asset manager: button sprites,
// scrolling a list to an item, sprites from atlases.

#include "assets/HostUtils.h"

#include <gtest/gtest.h>

#include "engine/Player.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "ui/Image.h"
#include "ui/ListLayout.h"
#include "ui/ToolkitComponents.h"

using engine::SceneObject;

namespace {

class HostUtilsTest : public ::testing::Test {
 protected:
  HostUtilsTest() {
    ui::RegisterToolkitComponents();
    engine::World::Get().Reset();
  }
  ~HostUtilsTest() override { engine::World::Get().Reset(); }
  std::shared_ptr<SceneObject> Build(const char* json) {
    return engine::Scenes::Build(nlohmann::json::parse(json), nullptr);
  }

  engine::Player player{engine::Player::Settings{}};
};

TEST_F(HostUtilsTest, SetBtnSpriteSetsEveryStateAndTheImage) {
  auto texture = std::make_shared<engine::Texture2D>("t", 4, 4);
  auto normal = std::make_shared<engine::Sprite>("normal", texture, engine::SpriteRect{0, 0, 2, 2});
  auto disabled = std::make_shared<engine::Sprite>("disabled", texture, engine::SpriteRect{2, 2, 2, 2});
  auto other = std::make_shared<engine::Sprite>("other", texture, engine::SpriteRect{0, 2, 2, 2});
  auto button = Build(R"({"name": "b", "components": [{"type": "SpriteButton"}, {"type": "Image"}]})");
  auto& b = *button->GetComponent<ui::SpriteButton>();
  HostUtils::SetBtnSprite(b, normal, disabled);
  EXPECT_EQ(b.spriteState.highlightedSprite, normal);
  EXPECT_EQ(b.spriteState.pressedSprite, normal);
  EXPECT_EQ(b.spriteState.selectedSprite, normal);
  EXPECT_EQ(b.spriteState.disabledSprite, disabled);
  EXPECT_EQ(button->GetComponent<ui::Image>()->sprite, normal);
  // Without a disabled sprite the current one stays.
  HostUtils::SetBtnSprite(b, other, nullptr);
  EXPECT_EQ(b.spriteState.disabledSprite, disabled);
  EXPECT_EQ(b.spriteState.pressedSprite, other);
  // A button without an image only changes its states.
  auto bare = Build(R"({"name": "b", "components": [{"type": "SpriteButton"}]})");
  HostUtils::SetBtnSprite(*bare->GetComponent<ui::SpriteButton>(), normal, nullptr);
  EXPECT_EQ(bare->GetComponent<ui::SpriteButton>()->spriteState.disabledSprite, nullptr);
}

TEST_F(HostUtilsTest, FocusItemInScrollMovesTheContentAfterALayoutRefresh) {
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
  HostUtils::FocusItemInScrollY(*item, *contentBox, *viewBox, 5);
  EXPECT_EQ(contentBox->AnchoredPosition(), (engine::Vector2{0, 25}));
  EXPECT_EQ(contentBox->size.y, 120);

  content.GetComponent<ui::ListLayout>()->axis = ui::ListLayout::Axis::Horizontal;
  contentBox->SetAnchoredPosition({0, 0});
  // Horizontal: item 2 at x = 200 of a 600-wide row; 0 - 200 - 100 + 0.
  HostUtils::FocusItemInScrollX(*item, *contentBox, *viewBox, 0);
  EXPECT_EQ(contentBox->AnchoredPosition(), (engine::Vector2{-300, 0}));
}

TEST_F(HostUtilsTest, GetSpriteNeedsAnAssetManager) {
  EXPECT_THROW(HostUtils::GetSprite("ui_common", "icon"), std::runtime_error);
}

}  // namespace
