// Fuzzes the one image decoder of the host, the UI loader and the packer, and the sprite atlas
// built on it as a bundle stores it and as `velmora pack res` makes it: any bytes must give a
// texture of at most Texture2D::kMostPixels or a refusal, never a crash or a decoded bomb.
// Seeds: small PNG files (palette, grey, alpha) and a JPEG.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "engine/SpriteAtlas.h"
#include "engine/Texture2D.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<engine::Texture2D> texture;
  try {
    texture = engine::Texture2D::Decode("fuzzed.png", bytes);
  } catch (const std::runtime_error&) {
  }
  if (texture) {
    Check(static_cast<int64_t>(texture->Width()) * texture->Height() <= engine::Texture2D::kMostPixels,
          "a texture within the pixel limit");
    Check(texture->Pixels().size() == static_cast<size_t>(texture->Width()) * texture->Height() * 4,
          "four bytes a pixel");
  }
  // The same bytes as the image of a stored atlas whose two sprites must lie inside it.
  const std::vector<engine::SpriteAtlas::Entry> sprites = {{"a", {0, 0, 1, 1}}, {"b", {1, 0, 2, 1}}};
  try {
    auto atlas =
        engine::SpriteAtlas::Parse("fuzzed", engine::SpriteAtlas::Serialize("fuzzed", sprites, bytes));
    Check(texture && texture->Width() >= 3, "an atlas only of an image its sprites fit");
  } catch (const std::runtime_error&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
