// Texture decoding with stb_image (PNG and JPEG only). This file holds the one copy of the
// stb_image implementation in the program.

#include "engine/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace engine {
namespace {

// The decoder grows a buffer as a PNG's compressed data inflates, with no regard to the image's
// size: a small file of a 1 x 1 image can inflate to gigabytes. While an image decodes, no
// buffer may grow past what its header's size allows (see LoadImage); beyond, the decoder gets
// no memory and fails.
thread_local size_t growthLimit = 0;  // 0: no decode under way
thread_local bool growthRefused = false;

void* BoundedRealloc(void* pointer, size_t size) {
  if (growthLimit && size > growthLimit) {
    growthRefused = true;
    return nullptr;
  }
  return std::realloc(pointer, size);
}

}  // namespace
}  // namespace engine

// stb_image as packaged decodes a JPEG scan with a Huffman table the file never defined, from
// whatever its freshly allocated decoder state held: the result changed from one call to the
// next and the table's offsets pointed anywhere. Zeroed, such a table matches no code, and the
// same bytes always give the same image or the same refusal.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) engine::BoundedRealloc(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb_image.h>

namespace engine {

namespace {

// stb_image as packaged writes past its code table when a JPEG's Huffman table declares more
// than 256 codes (it checks no total), so the tables are counted here first. The walk follows
// the file as the decoder reads it: marker segments by their lengths, the tables of a DHT
// segment one after the other, and entropy-coded data up to the next marker.
bool HuffmanTablesFit(std::string_view bytes) {
  auto byte = [bytes](size_t at) { return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0u; };
  size_t at = 0;
  while (byte(at) == 0xff) ++at;                 // fill bytes may come before the start marker too
  if (at == 0 || byte(at) != 0xd8) return true;  // not a JPEG file
  ++at;
  while (at + 4 <= bytes.size()) {
    const unsigned marker = byte(at + 1);
    if (byte(at) != 0xff || marker == 0xff) {
      ++at;  // entropy-coded data, or a fill byte before a marker
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd9)) {
      at += 2;  // a stuffed byte, or a marker without a length
      continue;
    }
    const size_t length = byte(at + 2) << 8 | byte(at + 3);
    if (marker != 0xc4) {
      at += 2 + length;
      continue;
    }
    at += 4;
    for (size_t left = length < 2 ? 0 : length - 2; left > 0;) {
      size_t codes = 0;
      for (size_t i = 1; i <= 16; ++i) codes += byte(at + i);
      if (codes > 256) return false;
      const size_t table = 17 + codes;
      at += table;
      left = table > left ? 0 : left - table;
    }
  }
  return true;
}

// stb_image sizes its buffer for a PNG data chunk by the length the chunk states, before it
// has seen that many bytes: a file of a few bytes can ask for gigabytes. A chunk whose data
// reaches past the end of the bytes is refused here instead (the decoder would fail on it
// anyway, once it had allocated).
bool PngChunksFit(std::string_view bytes) {
  if (!bytes.starts_with("\x89PNG\r\n\x1a\n")) return true;  // not a PNG file
  auto word = [bytes](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  for (size_t at = 8; at + 8 <= bytes.size();) {
    const size_t length = word(at);
    if (length > bytes.size() - at - 8) return false;
    if (bytes.substr(at + 4, 4) == "IEND") break;
    at += 12 + length;
  }
  return true;
}

}  // namespace

// Both sides are widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000 bytes, more than a
// 32-bit int holds.
Texture2D::Texture2D(std::string name, int width, int height, TextureFormat format)
    : Asset(std::move(name), kType), width_(width), height_(height), format_(format) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("a texture needs a positive size");
  pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  if (format == TextureFormat::RGB24)
    for (size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::string name, std::string_view bytes) {
  auto texture = std::make_shared<Texture2D>(name, 1, 1);
  std::string why;
  if (!texture->LoadImage(bytes, &why)) throw std::runtime_error("image " + name + ": " + why);
  return texture;
}

bool Texture2D::LoadImage(std::string_view bytes, std::string* why) {
  auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (bytes.empty()) return refuse("not a PNG or JPEG image (no bytes)");
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    return refuse("not a PNG or JPEG image (more than 2 GB)");
  const auto* encoded = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  if (!PngChunksFit(bytes))
    return refuse("not a PNG or JPEG image (a chunk reaches past the end of the file)");
  if (!HuffmanTablesFit(bytes))
    return refuse("not a PNG or JPEG image (a Huffman table of more than 256 codes)");
  int width = 0, height = 0, channels = 0;
  // The header alone says how large the pixels would be: a small file of a huge image is
  // refused before anything is decoded.
  if (!stbi_info_from_memory(encoded, size, &width, &height, &channels))
    return refuse(std::string("not a PNG or JPEG image (") + stbi_failure_reason() + ")");
  if (static_cast<int64_t>(width) * height > kMostPixels)
    return refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
                  std::to_string(kMostPixels) + " (8192 x 8192) of the largest texture");
  // The inflated rows of a PNG hold at most 8 bytes a pixel (16-bit RGBA) and a filter byte per
  // row and pass; the decoder doubles a buffer that is too small, so twice that is allowed. The
  // buffer of compressed data is at most twice the file.
  growthLimit = static_cast<size_t>(width) * static_cast<size_t>(height) * 16 +
                static_cast<size_t>(height) * 32 + bytes.size() * 2 + (size_t{1} << 20);
  growthRefused = false;
  stbi_uc* data = stbi_load_from_memory(encoded, size, &width, &height, &channels, 4);
  growthLimit = 0;
  if (!data && growthRefused)
    return refuse("its compressed data inflates to more than a " + std::to_string(width) + " x " +
                  std::to_string(height) + " image holds");
  if (!data) return refuse(std::string("not a PNG or JPEG image (") + stbi_failure_reason() + ")");
  pixels_.assign(data, data + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(data);
  width_ = width;
  height_ = height;
  return true;
}

Color Texture2D::GetPixel(int x, int y) const {
  // ReleaseData empties the pixels but leaves the size, so the bounds alone would not stop a read
  // after release.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty())
    throw std::out_of_range("pixel outside the texture");
  // In a texture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const uint8_t* p =
      &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, Color color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty())
    throw std::out_of_range("pixel outside the texture");
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  for (float channel : {color.r, color.g, color.b, color.a})
    *p++ = static_cast<uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}

void Texture2D::ReleaseData() {
  // Swapping gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(pixels_);
}

}  // namespace engine
