// The scene UI's components: rectangles and their anchored position, list layouts and their
// refresh order, images that find their sprite through the late atlas request, sprite buttons,
// and copies of all of them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Instantiate.h"
#include "engine/Scene.h"
#include "engine/SpriteAtlases.h"
#include "engine/World.h"
#include "ui/Image.h"
#include "ui/ListLayout.h"
#include "ui/RectBox.h"
#include "ui/SpriteButton.h"
#include "ui/ToolkitComponents.h"

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// A 4x4 atlas with one 2x2 sprite.
std::shared_ptr<engine::SpriteAtlas> Atlas(const std::string& name) {
  // The Image fields below refer to an atlas by this name. Loaded atlases are kept for the whole
  // process, so the tests use names of their own.
  auto texture = std::make_shared<engine::Texture2D>(name, 4, 4);
  return std::make_shared<engine::SpriteAtlas>(
      name, name, texture, std::vector<engine::SpriteAtlas::Entry>{{"icon", {0, 0, 2, 2}}});
}

class ToolkitComponentsTest : public ::testing::Test {
 protected:
  // Build finds components by their type name, so they must be registered before a test builds
  // anything. This runs for each test, which means that registering again has to be harmless.
  ToolkitComponentsTest() {
    ui::RegisterToolkitComponents();
    engine::World::Get().Reset();
  }
  // The handlers capture locals of a test body that has already ended, so they must be gone before
  // another test makes an image that would call them. Unused atlases are unloaded last, after the
  // world has been cleared.
  ~ToolkitComponentsTest() override {
    engine::World::Get().Reset();
    for (int id : handlers) engine::SpriteAtlases::RemoveLateRequestHandler(id);
    engine::SpriteAtlases::UnloadUnused();
  }
  std::shared_ptr<SceneObject> Build(const char* json) {
    return engine::Scenes::Build(nlohmann::json::parse(json), nullptr);
  }
  // Ids of the handlers a test adds. Keeping them here lets the destructor remove them even when
  // an ASSERT leaves the test early.
  std::vector<int> handlers;
};

TEST_F(ToolkitComponentsTest, TheAnchoredPositionIsTheLocalXAndY) {
  auto o = Build(R"({"name": "box", "transform": {"position": [1, 2, 3]},
                     "components": [{"type": "RectBox", "fields": {"width": 30, "height": 10}}]})");
  auto* box = o->GetComponent<ui::RectBox>();
  EXPECT_EQ(box->size, (Vector2{30, 10}));
  EXPECT_EQ(box->AnchoredPosition(), (Vector2{1, 2}));
  // Only x and y are written; the z of 3 from the description has to survive.
  box->SetAnchoredPosition({-5, 7});
  EXPECT_EQ(o->transform().LocalPosition(), (Vector3{-5, 7, 3}));
}

TEST_F(ToolkitComponentsTest, AListLinesUpItsActiveChildrenAndTakesTheirLength) {
  auto list = Build(R"({"name": "list",
    "components": [{"type": "RectBox", "fields": {"width": 100}}, {"type": "ListLayout", "fields": {"spacing": 2}}],
    "children": [
      {"name": "a", "components": [{"type": "RectBox", "fields": {"width": 100, "height": 10}}]},
      {"name": "hidden", "active": false, "components": [{"type": "RectBox", "fields": {"height": 50}}]},
      {"name": "plain"},
      {"name": "b", "components": [{"type": "RectBox", "fields": {"width": 100, "height": 20}}]}]})");
  // Only active children with a RectBox count: 10 + 2 + 20 = 32. "hidden" is inactive and "plain"
  // has no rectangle, so neither takes up length or a gap.
  list->GetComponent<ui::ListLayout>()->Refresh();
  EXPECT_EQ(list->GetComponent<ui::RectBox>()->size.y, 32);
  // The index counts all children, the skipped ones included, so "b" is number 3.
  auto y = [&](int child) { return list->transform().GetChild(child).LocalPosition().y; };
  EXPECT_EQ(y(0), 11);  // top edge at 16, centre 5 below it
  EXPECT_EQ(y(1), 0);   // untouched
  EXPECT_EQ(y(3), -6);  // after 10 + 2, centre 10 below

  auto row =
      Build(R"({"name": "row", "components": [{"type": "ListLayout", "fields": {"axis": "horizontal"}}],
    "children": [{"name": "a", "components": [{"type": "RectBox", "fields": {"width": 4}}]},
                 {"name": "b", "components": [{"type": "RectBox", "fields": {"width": 6}}]}]})");
  // The row has no RectBox of its own and is laid out all the same. With no spacing given, 4 + 6 =
  // 10 runs from -5 to 5: "a" is centred at -3 and "b", from -1 to 5, at 2.
  row->GetComponent<ui::ListLayout>()->Refresh();
  EXPECT_EQ(row->transform().GetChild(0).LocalPosition().x, -3);
  EXPECT_EQ(row->transform().GetChild(1).LocalPosition().x, 2);

  // The axis is checked while the fields are read, so a wrong word fails in Build and not at the
  // first refresh.
  EXPECT_THROW(
      Build(R"({"name": "x", "components": [{"type": "ListLayout", "fields": {"axis": "diagonal"}}]})"),
      std::runtime_error);
}

TEST_F(ToolkitComponentsTest, RefreshAllDoesInnerListsFirst) {
  auto outer = Build(R"({"name": "outer", "components": [{"type": "RectBox"}, {"type": "ListLayout"}],
    "children": [
      {"name": "inner", "components": [{"type": "RectBox"}, {"type": "ListLayout"}],
       "children": [{"name": "a", "components": [{"type": "RectBox", "fields": {"height": 10}}]},
                    {"name": "b", "components": [{"type": "RectBox", "fields": {"height": 10}}]}]},
      {"name": "tail", "components": [{"type": "RectBox", "fields": {"height": 4}}]}]})");
  // The outer list needs the inner one's finished height: 10 + 10 = 20 first, then 20 + 4 = 24.
  // From the top edge at 12 the inner list reaches down to -8, which puts the centre of "tail" at
  // -10. In the other order the outer list would measure the inner one before it had its length.
  ui::ListLayout::RefreshAll();
  EXPECT_EQ(outer->transform().GetChild(0).Object().GetComponent<ui::RectBox>()->size.y, 20);
  EXPECT_EQ(outer->GetComponent<ui::RectBox>()->size.y, 24);
  EXPECT_EQ(outer->transform().GetChild(1).LocalPosition().y, -10);
}

TEST_F(ToolkitComponentsTest, AnImageFindsItsSpriteInALoadedAtlasOrThroughTheLateRequest) {
  auto loaded = Atlas("toolkit_loaded_sa");
  engine::SpriteAtlases::Register(loaded);
  auto late = Atlas("toolkit_late_sa");
  std::vector<std::string> requests;
  handlers.push_back(engine::SpriteAtlases::AddLateRequestHandler(
      [&](const std::string& name, const engine::SpriteAtlases::Receiver& receiver) {
        requests.push_back(name);
        // The answer comes inside the request itself, so the images have their sprites as soon as
        // Build returns. A null atlas means that there is none to be had.
        receiver(name == "toolkit_late_sa" ? late : nullptr);
      }));
  auto o = Build(R"({"name": "icons", "children": [
      {"name": "a", "components": [{"type": "Image", "fields": {"atlas": "toolkit_loaded_sa", "sprite": "icon"}}]},
      {"name": "b", "components": [{"type": "Image", "fields": {"atlas": "toolkit_late_sa", "sprite": "icon"}}]},
      {"name": "c", "components": [{"type": "Image", "fields": {"atlas": "toolkit_late_sa", "sprite": "nope"}}]},
      {"name": "d", "components": [{"type": "Image", "fields": {"atlas": "toolkit_none_sa", "sprite": "icon"}}]},
      {"name": "e", "components": [{"type": "Image"}]}]})");
  auto image = [&](int i) { return o->transform().GetChild(i).Object().GetComponent<ui::Image>(); };
  EXPECT_EQ(image(0)->sprite, loaded->GetSprite("icon"));
  EXPECT_EQ(image(1)->sprite, late->GetSprite("icon"));
  // The atlas arrives but has no sprite of this name; the image stays without one and nothing is
  // thrown.
  EXPECT_EQ(image(2)->sprite, nullptr);
  EXPECT_EQ(image(3)->sprite, nullptr);
  EXPECT_EQ(image(4)->sprite, nullptr);
  // The registered atlas is found without a request, and the image with no atlas name asks for
  // nothing. The late atlas is asked for twice, once per image, because answering a request does
  // not register it.
  EXPECT_EQ(requests, (std::vector<std::string>{"toolkit_late_sa", "toolkit_late_sa", "toolkit_none_sa"}));

  // A copy keeps the sprite and does not ask again.
  auto copy = engine::Instantiate(image(1)->Object());
  EXPECT_EQ(copy->GetComponent<ui::Image>()->sprite, late->GetSprite("icon"));
  EXPECT_EQ(copy->GetComponent<ui::Image>()->AtlasName(), "toolkit_late_sa");
  EXPECT_EQ(requests.size(), 3u);
}

TEST_F(ToolkitComponentsTest, SpriteButtonsAndRectanglesCopyTheirSettings) {
  auto o = Build(R"({"name": "button", "components": [
      {"type": "RectBox", "fields": {"width": 8, "height": 3}},
      {"type": "ListLayout", "fields": {"axis": "horizontal", "spacing": 1.5}},
      {"type": "SpriteButton", "fields": {"interactable": false}}]})");
  auto atlas = Atlas("toolkit_button_sa");
  // This sprite is set in code and is not part of the description, so the copy must come from the
  // live component and not from the JSON.
  o->GetComponent<ui::SpriteButton>()->spriteState.disabledSprite = atlas->GetSprite("icon");
  auto copy = engine::Instantiate(*o);
  auto* button = copy->GetComponent<ui::SpriteButton>();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->interactable);
  // The copy refers to the same sprite object; it does not get a sprite of its own.
  EXPECT_EQ(button->spriteState.disabledSprite, atlas->GetSprite("icon"));
  EXPECT_EQ(copy->GetComponent<ui::RectBox>()->size, (Vector2{8, 3}));
  EXPECT_EQ(copy->GetComponent<ui::ListLayout>()->axis, ui::ListLayout::Axis::Horizontal);
  EXPECT_EQ(copy->GetComponent<ui::ListLayout>()->spacing, 1.5f);
}

}  // namespace
