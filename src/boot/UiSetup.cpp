/*
 * Sets the default font name and the modal dimming first, then looks for the font's bytes and
 * registers them under that name; a missing or refused font leaves those settings in place and
 * ends the set-up early.
 */
#include "boot/UiSetup.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/FontResource.h"
#include "ui/Package.h"

namespace Velmora {
namespace {

constexpr const char* kFont = "SourceHanSansCN-Heavy";

void Warn(const std::string& what) {
  engine::Log::Warning(what + "; " + ui::FontResource::kFormat +
                       ". UI text uses the system's sans-serif font");
}

}  // namespace

void SetUpUi() {
  // Both scenes run this set-up; the first one already said what is wrong.
  const bool first = ui::Root::defaultFont != kFont;
  // Must follow the comparison above: assigned earlier, it would make `first` false and silence
  // both warnings.
  ui::Root::defaultFont = kFont;
  ui::Root::modalLayerColor = {0, 0, 0, 0.4f};
  const std::string resource = std::string("Font/") + kFont;
  auto file = engine::Resources::Locate(resource);
  auto data = file ? engine::Resources::Read(*file) : std::nullopt;
  if (!data) {
    if (first)
      Warn("font resource " + resource + " not found: add resources/" + resource +
           ".font (any extension) to the game folder");
    return;
  }
  if (auto problem = ui::FontResource::Problem(*data)) {
    if (first) Warn("font resource " + file->filename().string() + " refused: " + *problem);
    return;
  }
  // Registered under the same name as the default font, which is what ties the two together.
  ui::Root::RegisterFont(kFont, std::move(*data));
}

}  // namespace Velmora
