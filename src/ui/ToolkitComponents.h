#pragma once
// Registers the scene UI's component types by name for scene files and templates: "Image",
// "SpriteButton", "RectBox", "ListLayout".

namespace ui {

void RegisterToolkitComponents();

}  // namespace ui
