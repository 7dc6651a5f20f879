/*
 * Turns a font name and UTF-8 text into lines of placed glyphs, and single glyphs into bitmaps. A
 * name resolves to a list of faces, located by fontconfig and opened with FreeType; HarfBuzz
 * shapes each paragraph in runs that share a face, and Layout breaks the result into lines. Faces
 * and resolved lists are kept in one static Library until Reset. A face carries its current pixel
 * size, so the size is set before each shaping or rendering; nothing here locks, so calls must not
 * overlap on several threads.
 */
#include "ui/draw/Fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "engine/Log.h"
#include "ui/Package.h"

namespace ui {

// One open face as both FreeType and HarfBuzz see it. It owns the two handles and remembers the
// last pixel size, because the same face serves text of different sizes.
class FontFace {
 public:
  FontFace(FT_Library library, const std::string& file, int index) : file_(file) {
    if (FT_New_Face(library, file.c_str(), index, &face_) != 0)
      throw std::runtime_error("cannot open the font file " + file);
    hb_ = hb_ft_font_create_referenced(face_);
  }
  ~FontFace() {
    hb_font_destroy(hb_);
    FT_Done_Face(face_);
  }
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  void SetSize(int pixels) {
    if (pixels == size_) return;
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
    // Without this HarfBuzz would go on using the metrics of the former size.
    hb_ft_font_changed(hb_);
    size_ = pixels;
  }
  bool Has(uint32_t codepoint) const { return FT_Get_Char_Index(face_, codepoint) != 0; }
  FT_Face Face() const { return face_; }
  hb_font_t* Hb() const { return hb_; }
  const std::string& File() const { return file_; }

 private:
  std::string file_;
  FT_Face face_ = nullptr;
  hb_font_t* hb_ = nullptr;
  int size_ = 0;
};

namespace {

struct Library {
  FT_Library freetype = nullptr;
  std::map<std::string, std::unique_ptr<FontFace>> faces;   // by file and index
  // Borrowed pointers into faces, which owns them.
  std::map<std::string, std::vector<FontFace*>> fallbacks;  // by font name
  Library() {
    if (FT_Init_FreeType(&freetype) != 0) throw std::runtime_error("FreeType does not start");
  }
  ~Library() {
    // Faces must be closed while the FreeType library still exists; the member's own destructor
    // would run too late.
    faces.clear();
    FT_Done_FreeType(freetype);
    FcFini();  // fontconfig's own configuration and caches, made on first lookup
  }
};

Library& library() {
  static Library lib;
  return lib;
}

// Families to try in order: the lines of the font's data that are neither blank nor comments if
// Root has such data, else the name itself. The generic sans-serif comes last, so even an empty
// name yields one family.
std::vector<std::string> FamiliesOf(const std::string& font) {
  std::vector<std::string> families;
  if (const std::string* data = Root::FontData(font)) {
    std::istringstream lines(*data);
    std::string line;
    while (std::getline(lines, line)) {
      // On a blank line this erases everything; the next call then erases from npos + 1, which
      // wraps to 0.
      line.erase(0, line.find_first_not_of(" \t\r"));
      line.erase(line.find_last_not_of(" \t\r") + 1);
      if (!line.empty() && line[0] != '#') families.push_back(line);
    }
  } else if (!font.empty()) {
    families.push_back(font);
  }
  families.push_back("sans-serif");
  return families;
}

// The file fontconfig picks for a family; a missing family gets its closest match, logged once.
FontFace* FaceOf(const std::string& family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (!pattern) return nullptr;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  FcChar8* found = nullptr;
  int index = 0;
  FontFace* face = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // sans-serif is an alias that normally resolves to a family of another name, so it gets no
    // warning.
    if (family != "sans-serif" && FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
        FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family.c_str())) != 0)
      engine::Log::Warning("font family '" + family + "' is not installed; using '" +
                           reinterpret_cast<const char*>(found) + "'");
    // A collection file holds several faces, hence the index in the key. Families that resolve to
    // the same face share one FontFace.
    std::string key = std::string(reinterpret_cast<const char*>(file)) + "#" + std::to_string(index);
    auto& slot = library().faces[key];
    try {
      if (!slot)
        slot = std::make_unique<FontFace>(library().freetype, reinterpret_cast<const char*>(file), index);
      face = slot.get();
    } catch (const std::exception& e) {
      // Takes away the empty entry that the lookup above created.
      library().faces.erase(key);
      engine::Log::Error(std::string("UI text: ") + e.what());
    }
  }
  // file and found point into match, so it is released last.
  FcPatternDestroy(match);
  return face;
}

// Results are kept, even empty ones, so changed font data takes effect only after Reset. Faces
// that failed to open or are already in the list are left out.
const std::vector<FontFace*>& FacesOf(const std::string& font) {
  auto& known = library().fallbacks;
  if (auto it = known.find(font); it != known.end()) return it->second;
  std::vector<FontFace*> faces;
  for (const auto& family : FamiliesOf(font))
    if (FontFace* face = FaceOf(family); face && std::find(faces.begin(), faces.end(), face) == faces.end())
      faces.push_back(face);
  return known[font] = std::move(faces);
}

struct Character {
  uint32_t codepoint;
  unsigned offset;  // of its first byte
  unsigned length;
};

// Offsets count from the start of text, not from begin. The first byte gives the length and its
// low bits, each further byte adds six: E4 BD A0 has length 3 and gives 4, then 0x13D, then
// 0x4F60. A stray continuation byte or a sequence cut off by end becomes U+FFFD, one byte at a
// time.
std::vector<Character> Decode(const std::string& text, size_t begin, size_t end) {
  std::vector<Character> out;
  for (size_t i = begin; i < end;) {
    auto byte = static_cast<unsigned char>(text[i]);
    unsigned length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (i + length > end) length = 1;
    uint32_t cp = length == 1 ? byte : byte & (0x7F >> length);
    for (unsigned k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back({length == 1 && byte >= 0x80 ? 0xFFFDu : cp, static_cast<unsigned>(i), length});
    i += length;
  }
  return out;
}

bool Ideographic(uint32_t cp) {
  return cp >= 0x2E80 && cp <= 0xFFEF;
}

struct Shaped {
  PlacedGlyph glyph;
  float advance;
  bool space;        // its character is a space: the line may break after it
  bool ideographic;  // the line may break before and after it
};

// Shapes one paragraph, run by run of characters that share a face.
std::vector<Shaped> ShapeParagraph(const std::vector<FontFace*>& faces, int pixelSize,
                                   const std::string& text, size_t begin, size_t end) {
  std::vector<Shaped> out;
  auto chars = Decode(text, begin, end);
  std::map<unsigned, const Character*> byOffset;
  for (const auto& c : chars) byOffset[c.offset] = &c;
  float pen = 0;
  for (size_t i = 0; i < chars.size();) {
    auto faceFor = [&faces](uint32_t cp) {
      for (FontFace* f : faces)
        if (f->Has(cp)) return f;
      return faces.front();
    };
    FontFace* face = faceFor(chars[i].codepoint);
    size_t j = i + 1;
    while (j < chars.size() && faceFor(chars[j].codepoint) == face) ++j;
    face->SetSize(pixelSize);
    hb_buffer_t* buffer = hb_buffer_create();
    unsigned runStart = chars[i].offset, runEnd = chars[j - 1].offset + chars[j - 1].length;
    // The whole paragraph is passed with the run as a range inside it, so HarfBuzz sees the
    // neighbouring characters as context.
    hb_buffer_add_utf8(buffer, text.data() + begin, static_cast<int>(end - begin), runStart - begin,
                       static_cast<int>(runEnd - runStart));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face->Hb(), buffer, nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    for (unsigned g = 0; g < count; ++g) {
      // Clusters are byte offsets from begin, while the map is keyed by offsets into text.
      auto it = byOffset.find(static_cast<unsigned>(begin) + info[g].cluster);
      uint32_t cp = it == byOffset.end() ? 0 : it->second->codepoint;
      Shaped s;
      // After shaping, codepoint holds a glyph index. Positions are in 1/64 pixel, so 640 means 10
      // pixels; y is negated because HarfBuzz counts upwards.
      s.glyph = {face, info[g].codepoint, pen + static_cast<float>(pos[g].x_offset) / 64,
                 -static_cast<float>(pos[g].y_offset) / 64};
      s.advance = static_cast<float>(pos[g].x_advance) / 64;
      s.space = cp == ' ' || cp == '\t' || cp == 0x3000;
      s.ideographic = Ideographic(cp);
      pen += s.advance;
      out.push_back(s);
    }
    hb_buffer_destroy(buffer);
    i = j;
  }
  return out;
}

void AddLine(TextLayout& layout, const std::vector<Shaped>& shaped, size_t from, size_t to) {
  TextLine line;
  // Pen positions restart at the line; trailing spaces do not count towards its width.
  float penStart = 0;
  for (size_t i = 0; i < from; ++i) penStart += shaped[i].advance;
  size_t visibleEnd = to;
  while (visibleEnd > from && shaped[visibleEnd - 1].space) --visibleEnd;
  for (size_t i = from; i < to; ++i) {
    PlacedGlyph g = shaped[i].glyph;
    g.x -= penStart;
    line.glyphs.push_back(g);
  }
  for (size_t i = from; i < visibleEnd; ++i) line.width += shaped[i].advance;
  layout.lines.push_back(std::move(line));
}

}  // namespace

TextLayout Fonts::Layout(const std::string& font, int pixelSize, const std::string& text, float maxWidth) {
  TextLayout layout;
  const auto& faces = FacesOf(font);
  if (faces.empty() || pixelSize <= 0) return layout;
  FontFace* primary = faces.front();
  primary->SetSize(pixelSize);
  // Taken from the first face alone, so glyphs from fallback faces do not change the line spacing.
  layout.lineHeight = static_cast<float>(primary->Face()->size->metrics.height) / 64;
  layout.ascent = static_cast<float>(primary->Face()->size->metrics.ascender) / 64;
  size_t begin = 0;
  // Runs once for an empty text, giving one empty line; a text ending in a line feed gets an empty
  // last line.
  while (begin <= text.size()) {
    size_t end = std::min(text.find('\n', begin), text.size());
    auto shaped = ShapeParagraph(faces, pixelSize, text, begin, end);
    size_t lineStart = 0;
    float width = 0;
    size_t lastBreak = 0;  // the glyph after the last break opportunity, 0 for none
    for (size_t i = 0; i < shaped.size(); ++i) {
      if (i > lineStart && (shaped[i].ideographic || shaped[i - 1].ideographic || shaped[i - 1].space))
        lastBreak = i;
      width += shaped[i].advance;
      // With a limit of 30 and advances of 10, "ab cd" reaches 40 at c and breaks there, leaving a
      // first line of width 20 without its space. Spaces themselves may overrun, and a word with
      // no break opportunity runs past the limit.
      if (maxWidth > 0 && width > maxWidth && !shaped[i].space && lastBreak > lineStart) {
        AddLine(layout, shaped, lineStart, lastBreak);
        lineStart = lastBreak;
        width = 0;
        // Glyphs from the break up to i now belong to the new line, so their widths are counted
        // afresh.
        for (size_t k = lineStart; k <= i; ++k) width += shaped[k].advance;
      }
    }
    AddLine(layout, shaped, lineStart, shaped.size());
    if (end == text.size()) break;
    begin = end + 1;
  }
  return layout;
}

GlyphBitmap Fonts::Render(FontFace& face, unsigned index, int pixelSize) {
  GlyphBitmap bitmap;
  face.SetSize(pixelSize);
  if (FT_Load_Glyph(face.Face(), index, FT_LOAD_RENDER) != 0) return bitmap;
  // The next load on this face reuses the slot, so the pixels are copied out. FreeType's rows lie
  // pitch bytes apart; the result packs them at width.
  FT_GlyphSlot slot = face.Face()->glyph;
  bitmap.width = static_cast<int>(slot->bitmap.width);
  bitmap.height = static_cast<int>(slot->bitmap.rows);
  bitmap.left = slot->bitmap_left;
  bitmap.top = slot->bitmap_top;
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int row = 0; row < bitmap.height; ++row)
    std::copy_n(slot->bitmap.buffer + row * slot->bitmap.pitch, bitmap.width,
                bitmap.pixels.begin() + static_cast<ptrdiff_t>(row) * bitmap.width);
  return bitmap;
}

std::string Fonts::PrimaryFile(const std::string& font) {
  const auto& faces = FacesOf(font);
  return faces.empty() ? std::string() : faces.front()->File();
}

// Earlier layouts hold pointers to the faces destroyed here, so text must be laid out again before
// its glyphs are rendered.
void Fonts::Reset() {
  library().fallbacks.clear();
  library().faces.clear();
}

}  // namespace ui
