// Asset types by name, destruction, and text assets.

#include "engine/Asset.h"

#include <array>
#include <utility>

namespace engine {
namespace {

// Serves both lookups, so the two directions cannot disagree. A new asset type needs a row here
// and a larger array size.
constexpr std::array<std::pair<AssetType, std::string_view>, 9> kTypeNames = {{
    {AssetType::Text, "text"},
    {AssetType::Template, "template"},
    {AssetType::Texture, "texture"},
    {AssetType::SpriteAtlas, "atlas"},
    {AssetType::SoundBank, "soundbank"},
    {AssetType::AudioClip, "clip"},
    {AssetType::Material, "material"},
    {AssetType::Manifest, "manifest"},
    {AssetType::Model, "model"},
}};

}  // namespace

std::string_view AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  // Reached for a type without a row; AssetTypeFromName does not accept this word back.
  return "unknown";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  for (const auto& [t, n] : kTypeNames)
    if (n == name) return t;
  return std::nullopt;
}

void Asset::Destroy() {
  // The exchange lets a single caller see false, so ReleaseData runs once even when threads race.
  if (!destroyed_.exchange(true, std::memory_order_acq_rel)) ReleaseData();
}

std::string TextAsset::TakeBytes() {
  // Moved out first, because Destroy empties bytes_.
  std::string bytes = std::move(bytes_);
  Destroy();
  return bytes;
}

void TextAsset::ReleaseData() {
  // Swapping with a temporary gives the buffer up; clear() would keep its capacity.
  std::string().swap(bytes_);
}

}  // namespace engine
