// Registration of the scene UI's component types.

#include "ui/ToolkitComponents.h"

#include "engine/ComponentRegistry.h"
#include "ui/Image.h"
#include "ui/ListLayout.h"
#include "ui/RectBox.h"
#include "ui/SpriteButton.h"

namespace ui {

// Each string is a key of its own, separate from the C++ class name: renaming a class must leave
// its string alone, or scene files stop matching.
void RegisterToolkitComponents() {
  engine::ComponentRegistry::Register<Image>("Image");
  engine::ComponentRegistry::Register<SpriteButton>("SpriteButton");
  engine::ComponentRegistry::Register<RectBox>("RectBox");
  engine::ComponentRegistry::Register<ListLayout>("ListLayout");
}

}  // namespace ui
