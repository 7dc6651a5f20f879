#include "ui/Loader.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "ui/Package.h"

namespace ui {

void Loader::Configure(const nlohmann::json& d) {
  if (std::string url = d.value("url", std::string()); !url.empty()) Load(url);
}

void Loader::Load(const std::string& url) {
  constexpr std::string_view kPackage = "ui://";
  std::string_view path = url;
  bool object = path.starts_with(kPackage);
  if (object) path.remove_prefix(kPackage.size());
  size_t slash = path.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size())
    throw std::invalid_argument("loader url '" + url +
                                "' is neither ATLAS/SPRITE nor ui://PACKAGE/COMPONENT");
  url_ = url;
  loaded_ = false;
  atlas.clear();
  sprite.clear();
  RemoveChildren();
  const int request = ++request_;
  std::string first(path.substr(0, slash)), second(path.substr(slash + 1));
  if (object) {
    try {
      AddChild(Packages::CreateObject(first, second));
    } catch (const std::runtime_error& e) {
      engine::Log::Warning(std::string("loader: ") + e.what());
      return Finish(false);
    }
    return Finish(true);
  }
  std::weak_ptr<Element> self = weak_from_this();
  engine::SpriteAtlases::Request(
      first, [self, request, first, second](std::shared_ptr<engine::SpriteAtlas> found) {
        auto held = std::static_pointer_cast<Loader>(self.lock());
        if (!held || held->request_ != request) return;  // gone, or loading something else now
        if (!found || !found->GetSprite(second)) {
          engine::Log::Warning("loader: no sprite '" + second + "' in atlas '" + first + "'");
          return held->Finish(false);
        }
        held->atlas = first;
        held->sprite = second;
        held->Finish(true);
      });
}

void Loader::Finish(bool found) {
  loaded_ = found;
  if (found)
    for (auto& handler : std::vector(onLoaded)) handler();
}

}  // namespace ui
