/*
 * Decides whether bytes can serve as a font resource: they must first pass as plain UTF-8 text,
 * and only then are they cut into lines whose lengths are measured, so a binary is refused before
 * anything looks for line ends.
 */
#include "ui/FontResource.h"

namespace ui {
namespace {

constexpr size_t kLongestFamily = 200;

// Whether `data` is well-formed UTF-8 without control characters other than tab, CR and LF.
bool IsText(std::string_view data) {
  for (size_t i = 0; i < data.size();) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f) return false;
      ++i;
      continue;
    }
    // The lead byte tells how long the sequence is: 0xE2 starts one of 3 bytes. A stray
    // continuation byte, 0xC0, 0xC1 or anything from 0xF5 up gives 0 and is refused.
    const size_t length = c >= 0xc2 && c < 0xe0   ? 2
                          : c >= 0xe0 && c < 0xf0 ? 3
                          : c >= 0xf0 && c < 0xf5 ? 4
                                                  : 0;
    if (length == 0 || i + length > data.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(data[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::optional<std::string> FontResource::Problem(std::string_view data) {
  if (!IsText(data))
    return "it is a binary file (" + std::to_string(data.size()) +
           " bytes; a font file such as a .ttf or .otf is one), not a text file";
  size_t line = 1;
  for (size_t start = 0; start < data.size(); ++line) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    // Counts bytes, not characters, with a CR before the LF included. Lines starting with "#" are
    // measured too.
    if (end - start > kLongestFamily)
      return "line " + std::to_string(line) + " is " + std::to_string(end - start) +
             " bytes long, too long for a font family name";
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace ui
