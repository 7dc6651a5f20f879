// UI text: laying out a timetable row (face choice per character, shaping, line breaking)
// against its floor, HarfBuzz shaping the same text with the same face and nothing else.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <string>

#include "ui/Package.h"
#include "ui/draw/Fonts.h"

namespace {

const std::string kRow = "07:15  Coastal 线 Coastal line → Central 中央站, platform 2";

void RegisterGameFont() {
  ui::Root::RegisterFont("game", "WenQuanYi Micro Hei\nDejaVu Sans\n");
}

void BM_LayoutRow(benchmark::State& state) {
  RegisterGameFont();
  for (auto _ : state) benchmark::DoNotOptimize(ui::Fonts::Layout("game", 20, kRow, 300));
}
BENCHMARK(BM_LayoutRow);

void BM_ShapeRowFloor(benchmark::State& state) {
  RegisterGameFont();
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  if (FT_New_Face(library, ui::Fonts::PrimaryFile("game").c_str(), 0, &face) != 0) {
    state.SkipWithError("no font file");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 20);
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    hb_buffer_reset(buffer);
    hb_buffer_add_utf8(buffer, kRow.data(), static_cast<int>(kRow.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_ShapeRowFloor);

}  // namespace
