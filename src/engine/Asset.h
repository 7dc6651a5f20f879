#pragma once
// Assets: the engine objects that content bundles deliver. Every asset has a name, a type and
// a destroyed flag; destroying an asset frees what it holds, and holders see the flag. Text
// assets carry raw bytes (a script's source, a data file).

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class AssetType : uint8_t {
  Text,
  Template,
  Texture,
  SpriteAtlas,
  SoundBank,
  AudioClip,
  Material,
  Manifest,
  Model
};

// The word a bundle records for the type ("text", "template", "texture", "atlas", "soundbank",
// "clip", "material", "manifest", "model").
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);

class Asset {
 public:
  Asset(std::string name, AssetType type) : name_(std::move(name)), type_(type) {}
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;
  virtual ~Asset() = default;

  const std::string& Name() const { return name_; }
  AssetType Type() const { return type_; }
  bool IsDestroyed() const { return destroyed_.load(std::memory_order_acquire); }
  // Frees the asset's data; the object stays valid and empty. Only the first call acts.
  void Destroy();

 protected:
  virtual void ReleaseData() {}

 private:
  std::string name_;
  AssetType type_;
  std::atomic<bool> destroyed_{false};
};

// The asset as a T (matched by T::kType), or nothing.
template <class T>
std::shared_ptr<T> AssetAs(const std::shared_ptr<Asset>& asset) {
  if (!asset || asset->Type() != T::kType) return nullptr;
  return std::static_pointer_cast<T>(asset);
}

class TextAsset : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Text;

  TextAsset(std::string name, std::string bytes) : Asset(std::move(name), kType), bytes_(std::move(bytes)) {}

  const std::string& Bytes() const { return bytes_; }
  // Moves the bytes out and destroys the asset, so that they are not held twice.
  std::string TakeBytes();

 protected:
  void ReleaseData() override;

 private:
  std::string bytes_;
};

}  // namespace engine
