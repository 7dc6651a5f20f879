/*
 * Shows what a url names: an atlas sprite, a package component added as a child, or an image read
 * from a file or fetched. Load checks the url, clears the old content and picks the way to get the
 * new; the outcome is reported through Finish. Answers for atlases and downloads may come later,
 * so each carries the number of its request and is ignored once request_ has moved on.
 */
#include "ui/Loader.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "engine/Texture2D.h"
#include "ui/Package.h"

namespace ui {

void Loader::Configure(const nlohmann::json& d) {
  if (std::string url = d.value("url", std::string()); !url.empty()) Load(url);
}

void Loader::Load(const std::string& url) {
  constexpr std::string_view kPackage = "ui://";
  std::string_view path = url;
  const bool image =
      path.starts_with("http://") || path.starts_with("https://") || path.starts_with("file://");
  const bool object = path.starts_with(kPackage);
  if (object) path.remove_prefix(kPackage.size());
  size_t slash = path.find('/');
  if (!image && (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size()))
    throw std::invalid_argument(
        "loader url '" + url +
        "' is none of ATLAS/SPRITE, ui://PACKAGE/COMPONENT, http(s)://... and file://...");
  url_ = url;
  loaded_ = false;
  atlas.clear();
  sprite.clear();
  image_.reset();
  RemoveChildren();
  // Makes answers to earlier requests stale, even when the new url is dealt with at once.
  const int request = ++request_;
  if (image) return LoadImage(url, request);
  std::string first(path.substr(0, slash)), second(path.substr(slash + 1));
  if (object) {
    try {
      AddChild(Packages::CreateObject(first, second));
    } catch (const NestingError&) {
      throw;
    } catch (const std::runtime_error& e) {
      engine::Log::Warning(std::string("loader: ") + e.what());
      return Finish(false);
    }
    return Finish(true);
  }
  // Weak, so a pending request does not keep a removed loader alive. A loader not held by a shared
  // pointer gives an empty one, and its answer is dropped.
  std::weak_ptr<Element> self = weak_from_this();
  engine::SpriteAtlases::Request(
      first, [self, request, first, second](std::shared_ptr<engine::SpriteAtlas> found) {
        auto held = std::static_pointer_cast<Loader>(self.lock());
        if (!held || held->request_ != request) return;  // gone, or loading something else now
        if (!found || !found->GetSprite(second)) {
          engine::Log::Warning("loader: no sprite '" + second + "' in atlas '" + first + "'");
          return held->Finish(false);
        }
        // Set only once the sprite is known to exist; after a failure both names stay empty, as
        // Load left them.
        held->atlas = first;
        held->sprite = second;
        held->Finish(true);
      });
}

void Loader::LoadImage(const std::string& url, int request) {
  if (url.starts_with("file://")) {
    const std::string path = url.substr(7);
    std::error_code ec;
    // Plain files only: reading a pipe or a device could block the frame for ever.
    std::ifstream in;
    // With the error code this does not throw: a missing path leaves the stream closed, which is
    // reported below.
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    std::ostringstream bytes;
    if (in.is_open()) bytes << in.rdbuf();
    if (!in.is_open() || !in) {
      engine::Log::Warning("loader: cannot read '" + url + "'");
      return Finish(false);
    }
    return ShowImage(url, bytes.str());
  }
  if (!fetcher) {
    engine::Log::Warning("loader: nothing downloads '" + url + "' (no fetcher is set)");
    return Finish(false);
  }
  std::weak_ptr<Element> self = weak_from_this();
  fetcher(url, [self, request, url](const std::string& error, std::string bytes) {
    auto held = std::static_pointer_cast<Loader>(self.lock());
    if (!held || held->request_ != request) return;  // gone, or loading something else now
    if (!error.empty()) {
      engine::Log::Warning("loader: cannot download '" + url + "': " + error);
      return held->Finish(false);
    }
    held->ShowImage(url, bytes);
  });
}

void Loader::ShowImage(const std::string& url, std::string_view bytes) {
  // Decoded into a local first, so image_ stays empty when the bytes are not a usable image.
  auto image = std::make_shared<engine::Texture2D>(url, 1, 1);
  std::string why;
  if (!image->LoadImage(bytes, &why)) {
    engine::Log::Warning("loader: '" + url + "': " + why);
    return Finish(false);
  }
  image_ = std::move(image);
  Finish(true);
}

void Loader::Finish(bool found) {
  loaded_ = found;
  // loaded_ is set before the handlers run, so they see the new state. They run from a copy of the
  // list, as a handler may add or remove handlers or start another Load. A failure calls none of
  // them.
  if (found)
    for (auto& handler : std::vector(onLoaded)) handler();
}

}  // namespace ui
