#pragma once
// HostUtils: the script utilities that need the asset manager, the UI toolkit or the Lua
// state. The scripts reach them as members of CS.Utils, beside Utils' own (common/Utils.h).

#include <memory>
#include <string>

#include "engine/SpriteAtlas.h"
#include "ui/RectBox.h"
#include "ui/SpriteButton.h"

class HostUtils {
 public:
  // The sprite `name` of the atlas of folder `dir`, loaded through the asset manager by the
  // atlas's bundle name; nothing when either is missing. Throws std::runtime_error without an
  // asset manager in the scene.
  static std::shared_ptr<engine::Sprite> GetSprite(const std::string& dir, const std::string& name);
  // normalSprite becomes the highlighted, pressed and selected sprite (and the image's, if the
  // button's object has one); disableSprite the disabled one, which stays when it is empty.
  static void SetBtnSprite(ui::SpriteButton& btn, std::shared_ptr<engine::Sprite> normalSprite,
                           std::shared_ptr<engine::Sprite> disableSprite);
  // After a layout refresh, moves content so that focusItem sits at `offset` in scrollView,
  // vertically (Y) or horizontally (X).
  static void FocusItemInScrollY(ui::RectBox& focusItem, ui::RectBox& content, ui::RectBox& scrollView,
                                 float offset);
  static void FocusItemInScrollX(ui::RectBox& focusItem, ui::RectBox& content, ui::RectBox& scrollView,
                                 float offset);
  // Unloads the assets nothing uses, then collects the Lua state's garbage.
  static void CleanMemory();
};
