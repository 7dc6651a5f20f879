#pragma once
// Sprites and sprite atlases. A sprite is a named rectangle of a texture; an atlas is one
// texture with its sprites, known to the engine by its atlas name. A bundle stores an atlas
// as a JSON header, one NUL byte, then the bytes of its PNG or JPEG image:
//
//   {"atlas":"ui_common_sa","sprites":[{"name":"btn_normal","rect":[0,0,16,16]}, ...]}\0<image>
//
// A rectangle is [x, y, width, height] in pixels, x from the left and y from the top of the
// image; it must lie inside the image.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Asset.h"
#include "engine/Texture2D.h"

namespace engine {

struct SpriteRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(SpriteRect, SpriteRect) = default;
};

class Sprite {
 public:
  Sprite(std::string name, std::shared_ptr<Texture2D> texture, SpriteRect rect)
      : name_(std::move(name)), texture_(std::move(texture)), rect_(rect) {}

  const std::string& Name() const { return name_; }
  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }
  SpriteRect Rect() const { return rect_; }

 private:
  std::string name_;
  std::shared_ptr<Texture2D> texture_;
  SpriteRect rect_;
};

class SpriteAtlas : public Asset {
 public:
  static constexpr AssetType kType = AssetType::SpriteAtlas;

  struct Entry {
    std::string name;
    SpriteRect rect;
  };

  // Throws std::invalid_argument for a sprite outside the texture or a repeated sprite name.
  SpriteAtlas(std::string name, std::string atlasName, std::shared_ptr<Texture2D> texture,
              const std::vector<Entry>& sprites);
  // Throws std::runtime_error when the bytes are not an atlas.
  static std::shared_ptr<SpriteAtlas> Parse(std::string name, std::string_view bytes);
  // The stored form: header, NUL, image.
  static std::string Serialize(const std::string& atlasName, const std::vector<Entry>& sprites,
                               std::string_view image);

  const std::string& AtlasName() const { return atlasName_; }
  const std::shared_ptr<Texture2D>& Texture() const { return texture_; }
  size_t SpriteCount() const { return sprites_.size(); }
  // The sprite of that name, or nothing (also once the atlas is destroyed).
  std::shared_ptr<Sprite> GetSprite(const std::string& name) const;
  // Whether something outside the atlas holds one of its sprites or its texture.
  bool PartsInUse() const;

 protected:
  void ReleaseData() override;

 private:
  std::string atlasName_;
  std::shared_ptr<Texture2D> texture_;
  std::unordered_map<std::string, std::shared_ptr<Sprite>> sprites_;
};

}  // namespace engine
