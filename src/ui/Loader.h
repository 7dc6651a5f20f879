#pragma once
// A loader: shows what its url names, once it is there. "ATLAS/SPRITE" is a sprite: at once
// when its atlas is loaded, else through the late atlas request, which the asset manager
// answers by loading the atlas's bundle in the background. "ui://PACKAGE/COMPONENT" is a new
// object of an added package, made the loader's only child. A url that finds nothing leaves
// the loader empty, with a warning; a later Load replaces an earlier one still on its way.

#include <functional>
#include <string>
#include <vector>

#include "ui/Element.h"

namespace ui {

class Loader : public Element {
 public:
  std::vector<std::function<void()>> onLoaded;  // after each url that found something

  // Throws std::invalid_argument for a url of neither form.
  void Load(const std::string& url);
  const std::string& Url() const { return url_; }
  bool Loaded() const { return loaded_; }

 protected:
  void Configure(const nlohmann::json& d) override;

 private:
  void Finish(bool found);

  std::string url_;
  bool loaded_ = false;
  int request_ = 0;  // which Load a late answer belongs to
};

}  // namespace ui
