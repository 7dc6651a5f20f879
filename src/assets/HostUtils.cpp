// The script utilities that reach the asset manager, the UI toolkit and the Lua state.

#include "assets/HostUtils.h"

#include <stdexcept>

#include "assets/AssetManager.h"
#include "assets/PathUtils.h"
#include "engine/SpriteAtlases.h"
#include "engine/Trace.h"
#include "script/LuaManager.h"
#include "ui/Image.h"
#include "ui/ListLayout.h"

namespace {

// The vertical (or horizontal) coordinate of an object's position in another's local space.
float Coordinate(const engine::Transform& of, const engine::Transform& space, bool vertical) {
  // The result is in space's own axes, so it changes with where space sits but not with the
  // scene's absolute layout.
  engine::Vector3 p = space.InverseTransformPoint(of.Position());
  return vertical ? p.y : p.x;
}

// Both coordinates are taken in scrollView's space, so for an item that moves with content their
// difference stays the same wherever the content is scrolled. With content at 100, the item at 40,
// a length of 20 and offset 0, the new position is 100 - 40 - 10 + 0 = 50. The result replaces the
// anchored coordinate and is not added to it, so a repeated call gives the same place.
void Focus(ui::RectBox& focusItem, ui::RectBox& content, ui::RectBox& scrollView, float offset,
           bool vertical) {
  // Must come before the measuring: items added or resized since the last layout would otherwise
  // be measured at their old places.
  ui::ListLayout::RefreshAll();
  const float a = Coordinate(content.transform(), scrollView.transform(), vertical);
  const float b = Coordinate(focusItem.transform(), scrollView.transform(), vertical);
  const float length = vertical ? focusItem.size.y : focusItem.size.x;
  const float moved = a - b - 0.5f * length + offset;
  // Starts from the present position so that the axis not being scrolled keeps its value.
  engine::Vector2 position = content.AnchoredPosition();
  (vertical ? position.y : position.x) = moved;
  content.SetAnchoredPosition(position);
}

}  // namespace

std::shared_ptr<engine::Sprite> HostUtils::GetSprite(const std::string& dir, const std::string& name) {
  AssetManager* manager = AssetManager::Instance();
  if (!manager) throw std::runtime_error("GetSprite needs an AssetManager in the scene");
  // GetSpriteAtlasPath gives a path under the asset root while the loader is asked by bundle name,
  // so the root is cut off: with root "r", "r/x" becomes "x".
  std::string bundle =
      PathUtils::GetAssetBundleNameWithPath(PathUtils::GetSpriteAtlasPath(dir), PathUtils::assetRoot());
  auto atlas = manager->LoadAsset<engine::SpriteAtlas>(bundle);
  return atlas ? atlas->GetSprite(name) : nullptr;
}

void HostUtils::SetBtnSprite(ui::SpriteButton& btn, std::shared_ptr<engine::Sprite> normalSprite,
                             std::shared_ptr<engine::Sprite> disableSprite) {
  // An empty disableSprite is swapped for the current one, so the assignment below leaves the
  // disabled state as it was.
  if (!disableSprite) disableSprite = btn.spriteState.disabledSprite;
  btn.spriteState.highlightedSprite = normalSprite;
  btn.spriteState.pressedSprite = normalSprite;
  btn.spriteState.selectedSprite = normalSprite;
  btn.spriteState.disabledSprite = std::move(disableSprite);
  // The move comes last because the three states above each need their own hold on the sprite.
  if (auto* image = btn.Object().GetComponent<ui::Image>()) image->sprite = std::move(normalSprite);
}

void HostUtils::FocusItemInScrollY(ui::RectBox& focusItem, ui::RectBox& content, ui::RectBox& scrollView,
                                   float offset) {
  Focus(focusItem, content, scrollView, offset, true);
}

void HostUtils::FocusItemInScrollX(ui::RectBox& focusItem, ui::RectBox& content, ui::RectBox& scrollView,
                                   float offset) {
  Focus(focusItem, content, scrollView, offset, false);
}

void HostUtils::CleanMemory() {
  engine::UnloadUnusedAssets();
  // Without a Lua state only the asset unload happens.
  if (luabind::State* lua = LuaManager::Env()) {
    // The clock is read only while tracing is on; otherwise start stays 0.
    const int64_t start = engine::Trace::On() ? engine::Trace::Now() : 0;
    lua->Collect();
    engine::Trace::RecordOn("Lua collector", "full collection", start);
  }
}
