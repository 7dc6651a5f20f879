// The script utilities: instantiation, files, scene helpers and time formatting.

#include "common/Utils.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "common/Log.h"
#include "common/Utf8.h"
#include "engine/Instantiate.h"

namespace fs = std::filesystem;

namespace {

std::string Described(const engine::Template& original) {
  return "template " + original.Name();
}
std::string Described(const engine::SceneObject& original) {
  return "object " + original.Name();
}

template <class Original>
std::shared_ptr<engine::SceneObject> Copy(const Original* prefab, engine::Transform* parent,
                                          bool withParent) {
  if (!prefab) throw std::invalid_argument("CreateInstance needs a template");
  if (withParent && !parent) throw std::invalid_argument("CreateInstance needs a parent");
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<engine::SceneObject> copy;
  // A field the template's components refuse is reported under the template's name: the
  // script line that asked for the copy says nothing of which file was wrong.
  try {
    copy = engine::Instantiate(*prefab, parent, false);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(Described(*prefab) + ": " + e.what());
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(Described(*prefab) + ": " + e.what());
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  if (elapsed > 1000) GM::Log::d("加载时间：" + std::to_string(elapsed));
  std::string name = copy->Name();
  for (size_t at; (at = name.find("(Clone)")) != std::string::npos;) name.erase(at, 7);
  copy->SetName(std::move(name));
  return copy;
}

std::string ReadBytes(const std::string& path) {
  // A folder can open as a stream on some systems and fail only when read, so anything but a
  // regular file is turned away first.
  if (!fs::is_regular_file(path)) throw std::runtime_error("cannot read " + path + ": not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

// Expects a code point up to 0x10FFFF that is not a surrogate and does not check it, so callers
// substitute kReplacement beforehand. For 0x20AC the three-byte branch gives E2 (from 0x2), 82
// (from 0x02) and AC (from 0x2C).
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

// UTF-16 code units to UTF-8; an unpaired surrogate or a trailing odd byte becomes U+FFFD.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
  // Needs i + 1 to be inside the text. The casts to uint8_t matter where char is signed: a byte
  // such as 0xD8 would otherwise spread its sign over the whole unit.
  auto unit = [&](size_t i) {
    auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
    return static_cast<uint32_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    // The bound makes sure that a whole second unit follows; a high surrogate at the very end
    // falls through to the replacement below.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Ten bits come from each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; the loop's own step then skips the high one.
        i += 2;
        continue;
      }
    }
    // Just the one unit is replaced here, so whatever follows a lone high surrogate is still
    // decoded on its own in the next round.
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

// Values past U+10FFFF and surrogates become U+FFFD, and one to three bytes left at the end become
// a single U+FFFD together.
std::string FromUtf32(std::string_view bytes, bool bigEndian) {
  std::string out;
  size_t i = 0;
  for (; i + 3 < bytes.size(); i += 4) {
    uint32_t c = 0;
    for (int k = 0; k < 4; ++k) {
      // Takes the most significant byte first in either order: in little-endian text k = 0 reads
      // the byte at i + 3, so 41 00 00 00 yields 0x41.
      auto b = static_cast<uint8_t>(bytes[i + static_cast<size_t>(bigEndian ? k : 3 - k)]);
      c = c << 8 | b;
    }
    AppendUtf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);
  return out;
}

std::string DecodeText(std::string_view bytes) {
  // substr shortens its count to what is there, so a text shorter than the mark compares unequal
  // instead of failing.
  auto starts = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  using namespace std::string_view_literals;
  if (starts("\xEF\xBB\xBF"sv)) return utf8::Decode(bytes.substr(3));
  // Must be tested before the two-byte FF FE mark, which is a prefix of this one; in the other
  // order such a file would be read as UTF-16. The sv suffix keeps the zero bytes that a plain C
  // string would end at.
  if (starts("\xFF\xFE\x00\x00"sv)) return FromUtf32(bytes.substr(4), false);
  if (starts("\x00\x00\xFE\xFF"sv)) return FromUtf32(bytes.substr(4), true);
  if (starts("\xFF\xFE"sv)) return FromUtf16(bytes.substr(2), false);
  if (starts("\xFE\xFF"sv)) return FromUtf16(bytes.substr(2), true);
  return utf8::Decode(bytes);
}

}  // namespace

std::shared_ptr<engine::SceneObject> Utils::CreateInstance(const engine::Template* prefab,
                                                           engine::Transform* parent, bool isActive) {
  auto copy = Copy(prefab, parent, true);
  copy->SetActive(isActive);
  return copy;
}

std::shared_ptr<engine::SceneObject> Utils::CreateInstance(const engine::SceneObject* prefab,
                                                           engine::Transform* parent, bool isActive) {
  auto copy = Copy(prefab, parent, true);
  copy->SetActive(isActive);
  return copy;
}

std::shared_ptr<engine::SceneObject> Utils::CreateInstance(const engine::Template* prefab) {
  return Copy(prefab, nullptr, false);
}

std::shared_ptr<engine::SceneObject> Utils::CreateInstance(const engine::SceneObject* prefab) {
  return Copy(prefab, nullptr, false);
}

std::shared_ptr<engine::Texture2D> Utils::FileStreamLoadTexture(const std::string& path) {
  if (!fs::exists(path)) return nullptr;
  std::string bytes = ReadBytes(path);
  auto texture = std::make_shared<engine::Texture2D>(fs::path(path).filename().string(), 10, 10);
  texture->LoadImage(bytes);  // bytes that are no image leave the texture as made
  return texture;
}

std::optional<std::string> Utils::FileReadAllText(const std::string& path) {
  if (!fs::exists(path)) return std::nullopt;
  return DecodeText(ReadBytes(path));
}

void Utils::FileWriteAllText(const std::string& path, std::string_view data) {
  fs::path parent = fs::path(path).parent_path();
  // A bare file name has no parent path; there is no folder to create then, and the file goes into
  // the current directory.
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing flushes the stream's buffer, so a full disk may show up only now; the check has to
  // follow the close.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The result points into the hierarchy and gives the caller no ownership of the object.
engine::SceneObject* Utils::GetChildGameObject(engine::SceneObject* from, std::string_view withName) {
  if (!from) return nullptr;
  if (from->Name() == withName) return from;
  for (const auto& child : from->transform().Children())
    if (auto* found = GetChildGameObject(child.get(), withName)) return found;
  return nullptr;
}

void Utils::RemoveChildren(engine::SceneObject* obj) {
  if (!obj) return;
  // The count is taken once, before the list shrinks. The loop relies on a destroyed child leaving
  // the list at once, which makes the next one child 0.
  const int count = obj->transform().ChildCount();
  for (int i = 0; i < count; ++i)
    engine::SceneObject::DestroyImmediate(&obj->transform().GetChild(0).Object());
}

DateTime Utils::GetDateTimeBySeconds(double seconds) {
  return DateTime().AddSeconds(seconds);
}

std::string Utils::GetTimeString(double seconds) {
  // nearbyint rounds halves to even in the default rounding mode.
  double rounded = std::nearbyint(seconds);
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  // It has to precede the cast, because converting an out-of-range double to an integer is
  // undefined.
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) throw std::out_of_range("time out of range");
  const auto total = static_cast<int32_t>(rounded);
  // Parts of a negative span are negative too, each written as a sign and two digits.
  auto part = [](int32_t value) { return fmt::format("{}{:02}", value < 0 ? "-" : "", std::abs(value)); };
  // 3725 gives 1, 62 % 60 = 2 and 5, so "01:02:05"; -5 gives "00:00:-05", since zero parts carry
  // no sign.
  return part(total / 3600) + ":" + part(total / 60 % 60) + ":" + part(total % 60);
}
