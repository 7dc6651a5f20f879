// Script bindings of the engine's assets (engine/Asset.h and the kinds beside it): assets,
// templates, textures, sprites, sprite atlases, text assets, the resources folder, and the
// content bundles that hold them.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/ContentBundle.h"
#include "engine/Resources.h"
#include "engine/SpriteAtlas.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"
#include "luabind/State.h"
#include "script/AnyAsset.h"
#include "script/engine/EngineBindings.h"

namespace {

// Engine.Asset is registered ahead of the classes that name it as their base. Sprites and content
// bundles are bound without that base, so scripts get no `isDestroyed` or `Destroy` on them from
// here.
void BindAssetKinds(luabind::State& lua) {
  lua.Class<engine::Asset>("Engine.Asset")
      .Property("name", [](const engine::Asset& a) { return a.Name(); })
      .Property("isDestroyed", [](const engine::Asset& a) { return a.IsDestroyed(); })
      .Method("Destroy", [](engine::Asset& a) { a.Destroy(); });
  // Redefines the `name` of the base class: for a template it is ObjectName(), not the asset's
  // Name().
  lua.Class<engine::Template>("Engine.Template")
      .Base<engine::Asset>()
      .Property("name", [](const engine::Template& t) { return t.ObjectName(); });
  lua.Class<engine::Texture2D>("Engine.Texture2D")
      .Base<engine::Asset>()
      .Property("width", [](const engine::Texture2D& t) { return t.Width(); })
      .Property("height", [](const engine::Texture2D& t) { return t.Height(); });
  lua.Class<engine::Sprite>("Engine.Sprite")
      .Property("name", [](const engine::Sprite& s) { return s.Name(); })
      .Property("texture", [](const engine::Sprite& s) { return s.Texture(); })
      .Property("x", [](const engine::Sprite& s) { return s.Rect().x; })
      .Property("y", [](const engine::Sprite& s) { return s.Rect().y; })
      .Property("width", [](const engine::Sprite& s) { return s.Rect().width; })
      .Property("height", [](const engine::Sprite& s) { return s.Rect().height; });
  lua.Class<engine::SpriteAtlas>("Engine.SpriteAtlas")
      .Base<engine::Asset>()
      .Property("atlasName", [](const engine::SpriteAtlas& a) { return a.AtlasName(); })
      .Property("spriteCount", [](const engine::SpriteAtlas& a) { return a.SpriteCount(); })
      .Method("GetSprite", [](const engine::SpriteAtlas& a, std::string name) { return a.GetSprite(name); });
  lua.Class<engine::ContentBundle>("Engine.ContentBundle")
      .Property("path", [](const engine::ContentBundle& b) { return b.Path(); });
}

// The resource at `path` as a `kind` ("text", "texture" or "template"; by default a PNG or
// JPEG file is a texture and anything else text); nil when there is no such file.
AnyAsset LoadResource(const std::string& path, std::optional<std::string> kind) {
  using engine::AssetType;
  // Left empty when no kind was given; the type is then chosen from the extension of the file that
  // was found.
  std::optional<AssetType> type;
  if (kind) {
    type = engine::AssetTypeFromName(*kind);
    // An empty optional also compares unequal to all three, so whatever gets past this test is
    // text, texture or template. The switch below relies on that for its default case.
    if (type != AssetType::Text && type != AssetType::Texture && type != AssetType::Template)
      throw std::invalid_argument("Resources.Load: cannot load a '" + *kind +
                                  "' from the resources folder (text, texture or template)");
  }
  // A kind prefers its own files where several share the path's name.
  std::vector<std::string> extensions;
  // An empty `type` equals neither value, so without a kind, as for "text", only the empty
  // extension added below is tried. "texture" makes four tries and "template" two, each with the
  // empty one last.
  if (type == AssetType::Texture) extensions = {".png", ".jpg", ".jpeg"};
  if (type == AssetType::Template) extensions = {".json"};
  extensions.push_back("");
  std::optional<std::filesystem::path> file;
  std::optional<std::string> bytes;
  // The first hit wins, and `file` stays set after the loop because its extension may still decide
  // the type.
  for (const std::string& ext : extensions)
    if ((file = engine::Resources::Locate(path, ext))) {
      bytes = engine::Resources::Read(*file);
      break;
    }
  if (!bytes) return {};
  if (!type) {
    const std::string ext = file->extension().string();
    // The comparison is exact and case-sensitive, so a file ending in ".PNG" loaded without a kind
    // becomes a text asset.
    type = ext == ".png" || ext == ".jpg" || ext == ".jpeg" ? AssetType::Texture : AssetType::Text;
  }
  // The name comes from the path as requested, not from the file found: "ui/logo" loaded as a
  // texture is named "logo", while "ui/logo.png" is named "logo.png".
  std::string name = std::filesystem::path(path).filename().string();
  switch (*type) {
    case AssetType::Texture:
      return {engine::Texture2D::Decode(name, *bytes)};
    case AssetType::Template:
      return {engine::Template::Parse(name, *bytes)};
    default:
      return {std::make_shared<engine::TextAsset>(name, std::move(*bytes))};
  }
}

void BindResources(luabind::State& lua) {
  using engine::TextAsset;
  // `text` and `bytes` return the same contents. A text asset that a script builds from a string
  // has an empty name.
  lua.Class<TextAsset>("Engine.TextAsset")
      .Base<engine::Asset>()
      .Factory([](std::string text) { return std::make_shared<TextAsset>("", std::move(text)); })
      .Property("text", [](const TextAsset& t) { return t.Bytes(); })
      .Property("bytes", [](const TextAsset& t) { return t.Bytes(); });

  // An empty type that only gives the static functions a class to hang on; with no factory,
  // scripts cannot construct one. Load with one argument passes no kind and leaves the choice to
  // LoadResource.
  struct ResourcesTag {};
  lua.Class<ResourcesTag>("Engine.Resources")
      .StaticMethod("Load", [](std::string path) { return LoadResource(path, std::nullopt); })
      .StaticMethod("Load", [](std::string path, std::string kind) { return LoadResource(path, kind); });
}

}  // namespace

namespace engine_bindings {

// The asset kinds must come first, since BindResources registers Engine.TextAsset with
// Engine.Asset as its base.
void BindAssets(luabind::State& lua) {
  BindAssetKinds(lua);
  BindResources(lua);
}

}  // namespace engine_bindings
