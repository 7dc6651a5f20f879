#pragma once
// A font resource names installed font families instead of holding a font: a UTF-8 text
// file, one family a line, the preferred first; empty lines and lines starting with "#" are
// skipped. fontconfig finds the file behind each family when text is drawn.

#include <optional>
#include <string>
#include <string_view>

namespace ui {

class FontResource {
 public:
  // What a font resource must hold, for messages that refuse one.
  static constexpr const char* kFormat =
      "a font resource is a text file of installed font family names, one a line, the preferred "
      "first, such as \"DejaVu Sans\" (fc-list : family lists the installed families)";

  // Why `data` is not a font resource (a binary file such as a .ttf, a line far too long to
  // name a family), or nothing when it is one. Never quotes the data.
  static std::optional<std::string> Problem(std::string_view data);
};

}  // namespace ui
