#pragma once
// A loader: shows what its url names, once it is there. "ATLAS/SPRITE" is a sprite: at once
// when its atlas is loaded, else through the late atlas request, which the asset manager
// answers by loading the atlas's bundle in the background. "ui://PACKAGE/COMPONENT" is a new
// object of an added package, made the loader's only child. "http://..." and "https://..."
// are PNG or JPEG images downloaded in the background through the fetcher the host sets;
// "file://PATH" is such an image read from a file. An image is drawn over the loader's
// rectangle, tinted by its colour. A url that finds nothing (a missing sprite, a failed
// download, bytes that are not an image) leaves the loader empty, with a warning that names
// the url; a later Load replaces an earlier one still on its way.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Element.h"

namespace engine {
class Texture2D;
}

namespace ui {

class Loader : public Element {
 public:
  // Gets the bytes at an http(s) url and hands them to `done`, or an error saying why not,
  // on the main thread. Without one such urls fail with a warning.
  using Done = std::function<void(const std::string& error, std::string bytes)>;
  using Fetcher = std::function<void(const std::string& url, Done done)>;
  static inline Fetcher fetcher;

  std::vector<std::function<void()>> onLoaded;  // after each url that found something

  // Throws std::invalid_argument for a url of none of these forms.
  void Load(const std::string& url);
  const std::string& Url() const { return url_; }
  bool Loaded() const { return loaded_; }
  // The image of an http(s) or file url, once it is there.
  const std::shared_ptr<engine::Texture2D>& Image() const { return image_; }

 protected:
  void Configure(const nlohmann::json& d) override;

 private:
  void LoadImage(const std::string& url, int request);
  void ShowImage(const std::string& url, std::string_view bytes);
  void Finish(bool found);

  std::string url_;
  bool loaded_ = false;
  int request_ = 0;  // which Load a late answer belongs to
  std::shared_ptr<engine::Texture2D> image_;
};

}  // namespace ui
