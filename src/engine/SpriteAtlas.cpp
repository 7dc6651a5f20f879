// Sprite atlases: the stored form and sprite lookup.

#include "engine/SpriteAtlas.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace engine {

// Each sprite made here shares ownership of the texture, which PartsInUse takes into account when
// it counts owners. The texture must not be null if there are sprites, as their rectangles are
// checked against its size.
SpriteAtlas::SpriteAtlas(std::string name, std::string atlasName, std::shared_ptr<Texture2D> texture,
                         const std::vector<Entry>& sprites)
    : Asset(std::move(name), kType), atlasName_(std::move(atlasName)), texture_(std::move(texture)) {
  for (const auto& entry : sprites) {
    const SpriteRect& r = entry.rect;
    // Subtracting the size from the image's extent avoids the overflow that x + width could give
    // with huge values. In an image 64 pixels wide, a sprite of width 16 may start at x 48 but not
    // at 49.
    if (r.x < 0 || r.y < 0 || r.width <= 0 || r.height <= 0 || r.x > texture_->Width() - r.width ||
        r.y > texture_->Height() - r.height)
      throw std::invalid_argument("the sprite '" + entry.name + "' lies outside the atlas image");
    if (!sprites_.emplace(entry.name, std::make_shared<Sprite>(entry.name, texture_, r)).second)
      throw std::invalid_argument("the atlas has two sprites named '" + entry.name + "'");
  }
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string name, std::string_view bytes) {
  // The first NUL ends the header. JSON text holds no raw NUL, so the split is unambiguous even
  // though the image bytes may contain more of them.
  const size_t end = bytes.find('\0');
  if (end == std::string_view::npos) throw std::runtime_error("the atlas has no image");
  // With exceptions turned off, bad JSON gives a discarded value, which the next check reports
  // together with a wrong shape.
  nlohmann::json header = nlohmann::json::parse(bytes.substr(0, end), nullptr, false);
  if (header.is_discarded() || !header.is_object() || !header.contains("atlas") ||
      !header["atlas"].is_string() || !header.contains("sprites") || !header["sprites"].is_array())
    throw std::runtime_error("the atlas header is not an object with \"atlas\" and \"sprites\"");
  std::vector<Entry> entries;
  for (const auto& sprite : header["sprites"]) {
    const nlohmann::json* rect = sprite.is_object() && sprite.contains("rect") ? &sprite["rect"] : nullptr;
    bool valid = rect && sprite.contains("name") && sprite["name"].is_string() && rect->is_array() &&
                 rect->size() == 4;
    if (valid)
      for (const auto& v : *rect) valid = valid && v.is_number_integer();
    if (!valid) throw std::runtime_error("an atlas sprite needs a \"name\" and a \"rect\" of four integers");
    entries.push_back(
        {sprite["name"].get<std::string>(),
         {(*rect)[0].get<int>(), (*rect)[1].get<int>(), (*rect)[2].get<int>(), (*rect)[3].get<int>()}});
  }
  // The name is used here before the call below moves it away.
  auto texture = Texture2D::Decode(name, bytes.substr(end + 1));
  try {
    return std::make_shared<SpriteAtlas>(std::move(name), header["atlas"].get<std::string>(),
                                         std::move(texture), entries);
  } catch (const std::invalid_argument& e) {
    // The constructor's complaint about a sprite becomes a runtime_error, the type Parse uses for
    // bad stored data.
    throw std::runtime_error(e.what());
  }
}

std::string SpriteAtlas::Serialize(const std::string& atlasName, const std::vector<Entry>& sprites,
                                   std::string_view image) {
  nlohmann::ordered_json header;
  header["atlas"] = atlasName;
  header["sprites"] = nlohmann::ordered_json::array();
  for (const auto& s : sprites)
    header["sprites"].push_back(
        {{"name", s.name}, {"rect", {s.rect.x, s.rect.y, s.rect.width, s.rect.height}}});
  std::string bytes = header.dump();
  // dump() escapes control characters inside strings, so this is the first NUL in the result and
  // Parse splits at it.
  bytes.push_back('\0');
  bytes.append(image);
  return bytes;
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : it->second;
}

// Works by counting owners. With three sprites the texture has four owners of its own, the atlas
// and each sprite, so a fifth means someone outside holds it. A sprite counted more than once is
// held outside as well.
bool SpriteAtlas::PartsInUse() const {
  for (const auto& [name, sprite] : sprites_)
    if (sprite.use_count() > 1) return true;
  // Every sprite holds the texture too.
  return texture_.use_count() > static_cast<long>(sprites_.size()) + 1;
}

// Sprites still held elsewhere outlive the clear, but the texture they point to is destroyed.
void SpriteAtlas::ReleaseData() {
  sprites_.clear();
  texture_->Destroy();
}

}  // namespace engine
