#pragma once
// Text for the UI pass: font resources resolved through fontconfig to font files, opened with
// FreeType, shaped with HarfBuzz and broken into lines. A font name is a registered font
// resource (its lines name families, the preferred first) or else a family name itself; the
// system's sans-serif family is the last fallback. Each character is drawn with the first
// face that has it, so Latin text inside CJK text (or the reverse) finds its glyphs.

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class FontFace;

struct PlacedGlyph {
  FontFace* face = nullptr;
  unsigned index = 0;  // the glyph in its face
  float x = 0, y = 0;  // pen position in pixels from the line's start on the baseline, y down
};

struct TextLine {
  std::vector<PlacedGlyph> glyphs;
  float width = 0;
};

struct TextLayout {
  std::vector<TextLine> lines;
  float lineHeight = 0;  // pixels from one baseline to the next
  float ascent = 0;      // pixels from a line's top to its baseline
};

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;        // from the pen position to the bitmap's top left, y up
  std::vector<uint8_t> pixels;  // coverage, rows from the top
};

class Fonts {
 public:
  // Lays out UTF-8 text at a pixel size; lines end at line feeds and, when maxWidth is above
  // 0, wrap before a word or a CJK character that would pass it.
  static TextLayout Layout(const std::string& font, int pixelSize, const std::string& text, float maxWidth);
  static GlyphBitmap Render(FontFace& face, unsigned index, int pixelSize);
  // The file behind the font's preferred face (for logs and tests).
  static std::string PrimaryFile(const std::string& font);
  // Closes every face.
  static void Reset();
};

}  // namespace ui
