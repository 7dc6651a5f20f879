/*
 * Draws the windows' element trees as textured, coloured triangles. Draw works out the scale from
 * UI units to target pixels and walks each tree; DrawElement turns fills, sprites, bars and text
 * into quads, and Quad gathers them in one batch. The batch is drawn by Flush when the texture or
 * coverage mode changes, when the clip changes, when the glyph atlas starts over and at the end of
 * the pass. What lasts between frames lives in one State, filled by Prepare on the first draw and
 * emptied by Reset.
 */
#include "ui/draw/UiRenderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "engine/Texture2D.h"
#include "engine/render/GlContext.h"
#include "engine/render/GlTexture.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shaders.h"
#include "engine/render/VertexBatch.h"
#include "ui/Affine.h"
#include "ui/FrameStatsPanel.h"
#include "ui/Loader.h"
#include "ui/Package.h"
#include "ui/ScrollPane.h"
#include "ui/draw/Fonts.h"

namespace ui {
namespace {

// Maps pixels to clip space and turns y over: in a target 800 wide, x = 0, 400 and 800 become -1,
// 0 and 1, while y = 0 becomes 1, the top. The three attribute locations follow the order given in
// Prepare.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;  // target pixels, origin top left
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uTargetSize;
out vec2 vUv;
out vec4 vColor;
void main() {
  gl_Position = vec4(aPosition.x / uTargetSize.x * 2.0 - 1.0, 1.0 - aPosition.y / uTargetSize.y * 2.0, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
})";

// One program serves pictures and text. For glyphs the texture's red becomes the alpha of a white
// texel, so the vertex colour tints it: coverage 0.5 with a vertex alpha of 0.8 gives 0.4.
constexpr const char* kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform int uCoverage;  // 1: the texture's red channel is glyph coverage
out vec4 fragColor;
void main() {
  vec4 t = texture(uTexture, vUv);
  if (uCoverage == 1) t = vec4(1.0, 1.0, 1.0, t.r);
  fragColor = t * vColor;
})";

// Side of the square glyph atlas in texels. Glyph uses it both as the packing limit and to turn
// texels into texture coordinates.
constexpr int kAtlasSize = 1024;

// Uploaded as raw memory, so a changed field also needs the attribute list in Prepare and the
// shader inputs changed. Positions are already in target pixels.
struct Vertex {
  float x, y, u, v, r, g, b, a;
};

// The unit depends on the use: UI units for quads, target pixels for clips, fractions of the
// texture for texture coordinates.
struct Rect {
  float x, y, w, h;
};

// The texture coordinates are fractions of the atlas; the size and offsets are in glyph pixels.
struct GlyphSlot {
  float u0, v0, u1, v1;
  int width, height, left, top;
};

struct State {
  std::unique_ptr<engine::ShaderProgram> program;
  std::unique_ptr<engine::VertexBatch> vertices;
  uint32_t white = 0, atlas = 0;
  engine::GlTextureCache textures;
  // The pixel size is part of the key, so one glyph shown at 20 and at 21 pixels takes two slots.
  // The face is keyed by address, so the entries must not outlive the faces.
  std::map<std::tuple<const FontFace*, unsigned, int>, GlyphSlot> glyphs;
  // The atlas is filled in rows: the next free x, the top of the current row, and the tallest
  // glyph in it so far.
  int shelfX = 0, shelfY = 0, shelfHeight = 0;
  // Vertices waiting to be drawn; they share the texture and coverage mode below.
  std::vector<Vertex> batch;
  uint32_t batchTexture = 0;
  bool batchCoverage = false;
  // Target pixels per UI unit on each axis.
  float scaleX = 1, scaleY = 1;
  int targetHeight = 0;
  // A stack: the last entry is already cut to the scroll panes around it, so it alone sets the
  // scissor.
  std::vector<Rect> clips;  // target pixels
};
State& state() {
  static State s;
  return s;
}

// The program doubles as the flag for being ready. Later calls return at once, and after Reset the
// next draw creates everything again.
void Prepare() {
  State& s = state();
  if (s.program) return;
  s.program = std::make_unique<engine::ShaderProgram>("ui", kVertex, kFragment);
  using Type = engine::VertexAttribute::Type;
  s.vertices = std::make_unique<engine::VertexBatch>(
      sizeof(Vertex), std::vector<engine::VertexAttribute>{{2, Type::Float, offsetof(Vertex, x)},
                                                           {2, Type::Float, offsetof(Vertex, u)},
                                                           {4, Type::Float, offsetof(Vertex, r)}});
  // One white texel lets fills and bars use the same shader as pictures: white times the vertex
  // colour is that colour.
  const uint8_t white[4] = {255, 255, 255, 255};
  s.white = engine::UploadTexture(0, 1, 1, engine::PixelFormat::Rgba, white);
  // Starts with zero coverage, so texels no glyph has been written to are transparent.
  std::vector<uint8_t> empty(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  s.atlas = engine::UploadTexture(0, kAtlasSize, kAtlasSize, engine::PixelFormat::Red, empty.data());
}

// Draws the waiting vertices with the stored texture and mode. Setting the uniform relies on Draw
// having made the program current.
void Flush() {
  State& s = state();
  if (s.batch.empty()) return;
  s.vertices->Upload(s.batch, engine::VertexBatch::Usage::Streamed);
  engine::BindTexture(0, s.batchTexture);
  s.program->Set("uCoverage", s.batchCoverage ? 1 : 0);
  s.vertices->DrawTriangles(static_cast<int>(s.batch.size()));
  s.batch.clear();
}

// A quad in UI units with texture coordinates, its corners mapped by `m`; nothing for an empty
// one.
void Quad(uint32_t texture, bool coverage, Rect r, Rect uv, engine::Color c, const Affine& m = {}) {
  State& s = state();
  // Tested before the texture comparison, so an empty or fully transparent quad does not break up
  // the batch.
  if (r.w <= 0 || r.h <= 0 || c.a <= 0) return;
  // The flush has to come before the new texture is stored, or the waiting vertices would be drawn
  // with the wrong one.
  if (texture != s.batchTexture || coverage != s.batchCoverage) {
    Flush();
    s.batchTexture = texture;
    s.batchCoverage = coverage;
  }
  auto corner = [&](float x, float y, float u, float v) {
    // The transform works in UI units; scaling to target pixels comes after it.
    engine::Vector2 p = m.Apply(x, y);
    return Vertex{p.x * s.scaleX, p.y * s.scaleY, u, v, c.r, c.g, c.b, c.a};
  };
  float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
  Vertex a = corner(r.x, r.y, u0, v0), b = corner(r.x + r.w, r.y, u1, v0);
  Vertex d = corner(r.x, r.y + r.h, u0, v1), e = corner(r.x + r.w, r.y + r.h, u1, v1);
  // Two triangles that share the diagonal from top left (a) to bottom right (e), six vertices for
  // each quad.
  s.batch.insert(s.batch.end(), {a, b, e, a, e, d});
}

engine::Color Faded(engine::Color c, float alpha) {
  return {c.r, c.g, c.b, c.a * alpha};
}

// Looks up the atlas and sprite by name on each draw, and draws nothing when either, or the
// texture, is missing.
void DrawSprite(const Element& e, Rect r, float alpha, const Affine& m) {
  auto atlas = engine::SpriteAtlases::Find(e.atlas);
  auto sprite = atlas ? atlas->GetSprite(e.sprite) : nullptr;
  if (!sprite || !sprite->Texture()) return;
  uint32_t texture = state().textures.Of(sprite->Texture());
  float tw = static_cast<float>(sprite->Texture()->Width()),
        th = static_cast<float>(sprite->Texture()->Height());
  engine::SpriteRect sr = sprite->Rect();
  engine::Color c = Faded(e.color, alpha);
  // Margins in the order left, top, right, bottom, in the sprite's texture pixels.
  float l = e.slice[0], t = e.slice[1], rr = e.slice[2], b = e.slice[3];
  if (l + rr == 0 && t + b == 0) {
    Quad(texture, false, r, {sr.x / tw, sr.y / th, sr.width / tw, sr.height / th}, c, m);
    return;
  }
  // Nine slices: the corners keep their size (shrunk together when the rectangle is
  // smaller), the edges stretch along one axis and the middle along both.
  float fx = std::min(1.0f, r.w / std::max(l + rr, 1e-3f)), fy = std::min(1.0f, r.h / std::max(t + b, 1e-3f));
  // With x = 0 and side margins of 8, a width of 100 gives 0, 8, 92, 100. At width 10, fx is 10 /
  // 16 = 0.625: the corners become 5 wide and the middle 0, which Quad skips.
  float xs[4] = {r.x, r.x + l * fx, r.x + r.w - rr * fx, r.x + r.w};
  float ys[4] = {r.y, r.y + t * fy, r.y + r.h - b * fy, r.y + r.h};
  // The texture margins are not multiplied by fx or fy, so a shrunken corner still shows its whole
  // picture.
  float us[4] = {sr.x / tw, (sr.x + l) / tw, (sr.x + sr.width - rr) / tw, (sr.x + sr.width) / tw};
  float vs[4] = {sr.y / th, (sr.y + t) / th, (sr.y + sr.height - b) / th, (sr.y + sr.height) / th};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Quad(texture, false, {xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]},
           {us[col], vs[row], us[col + 1] - us[col], vs[row + 1] - vs[row]}, c, m);
}

// Returns the glyph's place in the atlas, rasterising it on first use. The slot is a copy, since a
// later call may clear the map.
std::optional<GlyphSlot> Glyph(FontFace& face, unsigned index, int pixelSize) {
  State& s = state();
  auto key = std::make_tuple(&face, index, pixelSize);
  if (auto it = s.glyphs.find(key); it != s.glyphs.end()) return it->second;
  GlyphBitmap bitmap = Fonts::Render(face, index, pixelSize);
  // A bitmap this large would not fit even in an empty atlas, so it is turned away before the
  // packing below.
  if (bitmap.width > kAtlasSize - 2 || bitmap.height > kAtlasSize - 2) return std::nullopt;
  // Starts a new row when the glyph and its gap do not fit: at shelfX 1000 a width of 30 needs
  // 1031 of 1024. The new row begins one texel below the tallest glyph of the old one.
  if (s.shelfX + bitmap.width + 1 > kAtlasSize) {
    s.shelfX = 0;
    s.shelfY += s.shelfHeight + 1;
    s.shelfHeight = 0;
  }
  if (s.shelfY + bitmap.height + 1 > kAtlasSize) {
    // Full: glyphs already batched are drawn before the atlas starts over.
    Flush();
    // The old slots point at texels about to be overwritten, so they are forgotten and their
    // glyphs rendered again when next needed.
    s.glyphs.clear();
    s.shelfX = s.shelfY = s.shelfHeight = 0;
  }
  // A blank glyph, such as a space, has nothing to upload but still gets a slot, so it is not
  // rendered again.
  if (bitmap.width > 0 && bitmap.height > 0) {
    engine::UpdateRedTexture(s.atlas, s.shelfX, s.shelfY, bitmap.width, bitmap.height, bitmap.pixels.data());
  }
  float size = kAtlasSize;
  GlyphSlot slot{s.shelfX / size,
                 s.shelfY / size,
                 (s.shelfX + bitmap.width) / size,
                 (s.shelfY + bitmap.height) / size,
                 bitmap.width,
                 bitmap.height,
                 bitmap.left,
                 bitmap.top};
  // The one-texel gap keeps texture filtering from picking up the neighbouring glyph.
  s.shelfX += bitmap.width + 1;
  s.shelfHeight = std::max(s.shelfHeight, bitmap.height);
  return s.glyphs[key] = slot;
}

// Glyphs are rasterised at the size they show at: the target's pixels per UI unit times the
// element's scale (the square root of its area scale when the axes differ).
void DrawText(const Element& e, Rect r, float alpha, const Affine& m) {
  State& s = state();
  // Glyph pixels per UI unit: with 2 target pixels per unit and an element scale of 1.5 this is 3,
  // so a font size of 10 is rasterised at 30 pixels.
  const float k = m.LengthScale(), sx = s.scaleX * k, sy = s.scaleY * k;
  if (!(k > 0)) return;  // squashed flat by a scale of 0
  const std::string& font = e.font.empty() ? Root::defaultFont : e.font;
  int pixelSize = std::max(1, static_cast<int>(std::lround(e.fontSize * sy)));
  // The wrapping width is given in glyph pixels; 0 turns wrapping off.
  TextLayout layout = Fonts::Layout(font, pixelSize, e.text, e.wrap ? r.w * sx : 0);
  if (layout.lines.empty()) return;
  // Layout is in glyph pixels; quads are in UI units.
  float height = layout.lineHeight * static_cast<float>(layout.lines.size()) / sy;
  float top = r.y;
  // Text taller than the box makes this offset negative, so it sticks out equally above and below.
  if (e.verticalAlign == VerticalAlign::Middle) top += (r.h - height) / 2;
  if (e.verticalAlign == VerticalAlign::Bottom) top += r.h - height;
  engine::Color c = Faded(e.color, alpha);
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& line = layout.lines[i];
    float left = r.x;
    // Each line is placed by its own width: in a box 100 wide, a line of 60 pixels at sx = 2 takes
    // 30 units and starts 35 in.
    if (e.align == TextAlign::Center) left += (r.w - line.width / sx) / 2;
    if (e.align == TextAlign::Right) left += r.w - line.width / sx;
    // Glyphs sit on whole pixels so that they stay sharp (the target's, when untransformed).
    float baseline = std::round(top * sy + layout.ascent + layout.lineHeight * static_cast<float>(i));
    float penLeft = std::round(left * sx);
    for (const PlacedGlyph& g : line.glyphs) {
      auto slot = Glyph(*g.face, g.index, pixelSize);
      // Skipping a glyph does not shift the ones after it, because each carries its own pen
      // position.
      if (!slot || slot->width == 0) continue;
      float px = std::round(penLeft + g.x) + static_cast<float>(slot->left);
      // The bitmap's top is measured upwards while y runs down, hence the subtraction: a baseline
      // at 50 and a top of 12 put the bitmap at 38.
      float py = std::round(baseline + g.y) - static_cast<float>(slot->top);
      // Divided back into UI units because Quad multiplies by the target scale again.
      Quad(s.atlas, true, {px / sx, py / sy, slot->width / sx, slot->height / sy},
           {slot->u0, slot->v0, slot->u1 - slot->u0, slot->v1 - slot->v0}, c, m);
    }
  }
}

// The target pixels a scroll pane clips its children to: its rectangle, or the bounding box
// of the rectangle when it is turned.
Rect ClipOf(Rect r, const Affine& m) {
  State& s = state();
  if (m.IsTranslation()) return {r.x * s.scaleX, r.y * s.scaleY, r.w * s.scaleX, r.h * s.scaleY};
  // Starting from the infinities lets the first corner set all four bounds.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto [x, y] : {std::pair{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}}) {
    engine::Vector2 p = m.Apply(x, y);
    x0 = std::min(x0, p.x * s.scaleX), x1 = std::max(x1, p.x * s.scaleX);
    y0 = std::min(y0, p.y * s.scaleY), y1 = std::max(y1, p.y * s.scaleY);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Sets the scissor from the top of the clip stack. The flush comes first because the quads already
// gathered belong to the previous clip.
void ApplyClip() {
  State& s = state();
  Flush();
  if (s.clips.empty()) {
    engine::SetScissor(std::nullopt);
    return;
  }
  const Rect& c = s.clips.back();
  // The scissor box counts y from the bottom: in a target 600 high, a clip at y = 100 with height
  // 200 starts at 300.
  engine::SetScissor(engine::PixelBox{static_cast<int>(std::floor(c.x)),
                                      static_cast<int>(std::floor(s.targetHeight - c.y - c.h)),
                                      static_cast<int>(std::ceil(c.w)), static_cast<int>(std::ceil(c.h))});
}

// `space` maps the parent's child space to the root's UI units.
void DrawElement(const Element& e, const Affine& space, float parentAlpha) {
  // Returning here also hides all descendants, since they are drawn from this call.
  if (!e.visible) return;
  // Opacity multiplies down the tree: 0.5 inside 0.5 shows at 0.25. The clamp is needed because
  // alpha is a plain field that can hold any number.
  float alpha = parentAlpha * std::clamp(e.alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  const Affine world = space * e.LocalTransform();
  // An element that is only moved draws its rectangle in the root's units, as before any
  // scale or rotation, so that text snaps to the target's pixels.
  Affine m;
  Rect r{world.tx, world.ty, e.width, e.height};
  // A scaled or turned element uses a rectangle at its own origin, since the matrix already
  // contains its position.
  if (!world.IsTranslation()) m = world, r = {0, 0, e.width, e.height};
  Quad(state().white, false, r, {0, 0, 1, 1}, Faded(e.fill, alpha), m);
  if (!e.atlas.empty() && !e.sprite.empty()) DrawSprite(e, r, alpha, m);
  if (auto* loader = dynamic_cast<const Loader*>(&e); loader && loader->Image())
    Quad(state().textures.Of(loader->Image()), false, r, {0, 0, 1, 1}, Faded(e.color, alpha), m);
  if (auto* slider = dynamic_cast<const Slider*>(&e); slider && slider->max > slider->min) {
    // The filled part of the width: a value of 50 between 0 and 200 gives 0.25. The check above
    // rules out a division by zero.
    auto share = static_cast<float>((slider->Value() - slider->min) / (slider->max - slider->min));
    Quad(state().white, false, {r.x, r.y, r.w * share, r.h}, {0, 0, 1, 1}, Faded(slider->barColor, alpha), m);
  }
  if (!e.text.empty()) DrawText(e, r, alpha, m);
  bool clips = dynamic_cast<const ScrollPane*>(&e) != nullptr;
  State& s = state();
  if (clips) {
    Rect clip = ClipOf(r, m);
    if (!s.clips.empty()) {
      const Rect& outer = s.clips.back();
      float x0 = std::max(clip.x, outer.x), y0 = std::max(clip.y, outer.y);
      float x1 = std::min(clip.x + clip.w, outer.x + outer.w),
            y1 = std::min(clip.y + clip.h, outer.y + outer.h);
      // Panes that do not overlap would give a negative size; it is held at 0, so the inner pane's
      // children are clipped away entirely.
      clip = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
    }
    s.clips.push_back(clip);
    ApplyClip();
  }
  engine::Vector2 offset = e.ChildOffset();
  // The offset is applied inside the element's own space, so it is scaled and turned along with
  // the element.
  const Affine childSpace = world * Affine::Translation(offset.x, offset.y);
  for (const auto& child : e.Children()) DrawElement(*child, childSpace, alpha);
  if (clips) {
    // Popping before applying restores the outer pane's clip, or turns the scissor off when none
    // is left. ApplyClip still flushes the children's last quads under the inner clip.
    s.clips.pop_back();
    ApplyClip();
  }
}

}  // namespace

// Hands the render system three functions: whether there is anything to draw, the drawing itself,
// and the release of resources.
void UiRenderer::Install() {
  engine::RenderSystem::SetOverlay(
      {[] { return !Root::Windows().empty() || FrameStatsPanel::Shown(); }, Draw, Reset});
}

void UiRenderer::Draw(engine::RenderTexture& target) {
  State& s = state();
  Prepare();
  s.textures.DropExpired();
  // A target 1920 wide with a root width of 960 gives 2 pixels per unit.
  s.scaleX = static_cast<float>(target.Width()) / Root::width;
  s.scaleY = static_cast<float>(target.Height()) / Root::height;
  s.targetHeight = target.Height();
  engine::BeginFlatPass(target.Width(), target.Height());
  engine::SetBlend(engine::Blend::AlphaOverOpaque);
  s.program->Use();
  s.program->Set("uTargetSize", static_cast<float>(target.Width()), static_cast<float>(target.Height()));
  s.program->Set("uTexture", 0);
  // Windows are painted in list order, so later ones cover earlier ones.
  for (Window* w : Root::Windows()) {
    if (!w->contentPane) continue;
    if (w->modal)
      Quad(s.white, false, {0, 0, Root::width, Root::height}, {0, 0, 1, 1}, Root::modalLayerColor);
    DrawElement(*w->contentPane, {}, 1);
  }
  if (const Element* stats = FrameStatsPanel::Drawn()) DrawElement(*stats, {}, 1);
  // The last batch has no later texture change to trigger it, so it is drawn here, before the
  // scissor and blending are turned off.
  Flush();
  s.clips.clear();
  engine::SetScissor(std::nullopt);
  engine::SetBlend(engine::Blend::Off);
}

void UiRenderer::Reset() {
  State& s = state();
  // The two textures exist only once Prepare has run, and the program shows whether it has.
  if (s.program) {
    engine::DeleteTexture(s.white);
    engine::DeleteTexture(s.atlas);
  }
  s.textures.Reset();
  // Releases the program and vertex batch and forgets the glyph slots, whose keys hold face
  // addresses, before the faces themselves are closed.
  s = State{};
  Fonts::Reset();
}

}  // namespace ui
