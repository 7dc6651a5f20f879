#include "boot/UiSetup.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/Package.h"

namespace Velmora {

void SetUpUi() {
  auto font = engine::Resources::ReadFile("Font/SourceHanSansCN-Heavy");
  if (font)
    ui::Root::RegisterFont("SourceHanSansCN-Heavy", std::move(*font));
  else
    engine::Log::Warning("font resource Font/SourceHanSansCN-Heavy not found");
  ui::Root::defaultFont = "SourceHanSansCN-Heavy";
  ui::Root::modalLayerColor = {0, 0, 0, 0.4f};
}

}  // namespace Velmora
