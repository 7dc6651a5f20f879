/*
 * Registers the game's font when its resource is found, and in either case makes it the default
 * and sets the modal layer colour.
 */
#include "boot/UiSetup.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/Package.h"

namespace Velmora {

void SetUpUi() {
  auto font = engine::Resources::ReadFile("Font/SourceHanSansCN-Heavy");
  if (font) {
    ui::Root::RegisterFont("SourceHanSansCN-Heavy", std::move(*font));
  } else if (ui::Root::defaultFont != "SourceHanSansCN-Heavy") {
    // Both scenes run this set-up; the first one already said it.
    engine::Log::Warning(
        "font resource Font/SourceHanSansCN-Heavy not found: UI text has no font. Add the game's font as "
        "resources/Font/SourceHanSansCN-Heavy.ttf (any extension) in the game folder");
  }
  // Set after the check above, which reads the old default to avoid a repeated warning.
  ui::Root::defaultFont = "SourceHanSansCN-Heavy";
  ui::Root::modalLayerColor = {0, 0, 0, 0.4f};
}

}  // namespace Velmora
