// Golden images of the drawn UI: the example's loading panel drawn in-process on a screen
// with no camera, and the example's station panel over the map as `velmora run` captures it
// after a timeline tap on a station, a scaled and turned panel with text, and a loader's image
// drawn over its rectangle. Set
// VELMORA_UPDATE_GOLDENS=1 to rewrite the PNGs after a deliberate change of the look.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/Texture2D.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "support/TestImages.h"
#include "ui/Loader.h"
#include "ui/Package.h"
#include "ui/draw/Fonts.h"
#include "ui/draw/UiRenderer.h"

namespace {

namespace fs = std::filesystem;

// Glyph edges move a little between FreeType versions, a changed layout or colour far more.
void ExpectLooksLike(const fs::path& captured, const std::string& golden,
                     testsupport::ImageRegion region = {}) {
  testsupport::ExpectLooksLike(captured, fs::path(VELMORA_TEST_DATA) / "golden" / golden, {24, 1.0 / 100},
                               region);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!engine::GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
    // The process id keeps runs of other checkouts (or builds) at the same time apart.
    dir = fs::temp_directory_path() / ("velmora_ui_draw_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ui::Root::Reset();
  }
  void TearDown() override {
    engine::RenderSystem::Reset();
    engine::RenderSystem::SetOverlay({});
    ui::Root::Reset();
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
    fs::remove_all(dir);
  }
  // The example's font resource as the default font.
  void UseTheGamesFont() {
    engine::Resources::SetFolder(std::string(VELMORA_SOURCE_DIR) + "/examples/railway/resources");
    auto font = engine::Resources::ReadFile("Font/SourceHanSansCN-Heavy");
    ASSERT_TRUE(font);
    ui::Root::RegisterFont("SourceHanSansCN-Heavy", *font);
    ui::Root::defaultFont = "SourceHanSansCN-Heavy";
  }
  // Draws the shown windows on a screen of this size.
  void Draw(int width, int height) {
    engine::Screen::width = width;
    engine::Screen::height = height;
    ui::UiRenderer::Install();
    engine::RenderSystem::RenderFrame();
  }
  // Draws them and captures the screen into the scratch folder.
  fs::path DrawTo(int width, int height, const std::string& file) {
    Draw(width, height);
    EXPECT_TRUE(engine::RenderSystem::CaptureScreen((dir / file).string()));
    return dir / file;
  }
  fs::path dir;
};

TEST_F(DrawTest, TheLoadingPanelDrawsItsBarAndTextsInTheGamesFont) {
  ASSERT_NO_FATAL_FAILURE(UseTheGamesFont());
  EXPECT_NE(ui::Fonts::PrimaryFile("SourceHanSansCN-Heavy").find("wqy-microhei"), std::string::npos)
      << "fonts-wqy-microhei is missing: run scripts/setup";
  ui::Packages::Add("GUI/Loading");
  ui::Window window;
  window.contentPane = ui::Packages::CreateObject("Loading", "LoadingPanel");
  dynamic_cast<ui::Slider&>(*window.contentPane->GetChild("loadBar")).SetValue(40);
  window.Show();
  ExpectLooksLike(DrawTo(320, 180, "loading.png"), "loading.png");
}

TEST_F(DrawTest, AScaledAndTurnedPanelDrawsItsFillTextAndClippedPaneTurned) {
  ASSERT_NO_FATAL_FAILURE(UseTheGamesFont());
  // The card grows by 1.4 and turns 20 degrees about its centre; its badge turns back by 20
  // about its own centre, so it stands upright; the scroll pane's wide content is clipped to
  // the box around the turned pane.
  ui::Window window;
  window.contentPane = ui::Element::FromDescription(nlohmann::json::parse(R"({ "width": 1280, "height": 720,
    "children": [
      { "name": "card", "x": 440, "y": 210, "width": 400, "height": 300, "fill": "#2c3e50",
        "scaleX": 1.4, "scaleY": 1.4, "rotation": 20, "pivotX": 0.5, "pivotY": 0.5, "children": [
          { "type": "text", "x": 20, "y": 16, "width": 360, "height": 60, "text": "车站 Station", "fontSize": 44,
            "color": "#f4e8c8", "align": "center", "verticalAlign": "middle" },
          { "type": "scroll", "x": 20, "y": 96, "width": 360, "height": 70, "fill": "#14202c", "children": [
            { "x": 10, "y": 10, "width": 900, "height": 50, "fill": "#c03040" } ] },
          { "x": 100, "y": 190, "width": 200, "height": 80, "fill": "#f0b030", "rotation": -20,
            "pivotX": 0.5, "pivotY": 0.5, "children": [
              { "type": "text", "width": 200, "height": 80, "text": "领取 Go", "fontSize": 32,
                "color": "#1b2a3a", "align": "center", "verticalAlign": "middle" } ] } ] } ] })"));
  window.Show();
  ExpectLooksLike(DrawTo(640, 360, "turned.png"), "turned.png");
}

TEST_F(DrawTest, ATapOnAStationOpensItsPanelOverTheMap) {
  // The example without its content server, so that it plays the packaged content at once.
  fs::copy(VELMORA_EXAMPLE_GAME, dir / "game", fs::copy_options::recursive);
  fs::remove_all(dir / "game" / "server");
  fs::path png = dir / "station.png";
  // Central station sits at the middle of the map's lower half. The scripts are ready about
  // frame 110 and quit a second after that unless a panel is open.
  std::ofstream(dir / "tap.txt") << "160 press 320 240\n162 release 320 240\n";
  const testsupport::Outcome run = testsupport::RunProgram(
      {VELMORA_BINARY, "run", (dir / "game").string(), "--data", (dir / "data").string(), "--frames", "190",
       "--screen", "640x360", "--input", (dir / "tap.txt").string(), "--capture", "190=" + png.string()});
  const std::string log = run.out + run.err;
  ASSERT_EQ(run.exit, 0) << log;
  EXPECT_NE(log.find("[railway] station panel: Central, 8 rows"), std::string::npos) << log;
  // The panel only: trains on the map below move with the timing of their loads.
  ExpectLooksLike(png, "station.png", {390, 30, 230, 300});
}

TEST_F(DrawTest, ALoadersImageFillsItsRectangleTintedByItsColour) {
  std::ofstream(dir / "pixel.png", std::ios::binary) << testsupport::Png(1, 1, [](int, int) {
    return engine::Color{208 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1};
  });
  auto loader = std::make_shared<ui::Loader>();
  loader->x = 640;
  loader->width = 640;
  loader->height = 720;
  loader->Load("file://" + (dir / "pixel.png").string());
  ASSERT_TRUE(loader->Loaded());
  ui::Window window;
  window.contentPane = loader;
  window.Show();
  Draw(320, 180);
  ASSERT_TRUE(engine::RenderSystem::CaptureScreen((dir / "loader.png").string()));
  std::ifstream in(dir / "loader.png", std::ios::binary);
  auto shot = engine::Texture2D::Decode("shot", std::string(std::istreambuf_iterator<char>(in), {}));
  const engine::Color inside = shot->GetPixel(240, 90), outside = shot->GetPixel(80, 90);
  EXPECT_NEAR(inside.r, 208 / 255.0, 0.02);
  EXPECT_NEAR(inside.g, 32 / 255.0, 0.02);
  EXPECT_NEAR(inside.b, 48 / 255.0, 0.02);
  EXPECT_LT(outside.r, 0.5f) << "nothing drawn left of the loader";

  loader->color = {0, 1, 1, 1};  // the tint takes the red away
  engine::RenderSystem::RenderFrame();
  ASSERT_TRUE(engine::RenderSystem::CaptureScreen((dir / "tinted.png").string()));
  std::ifstream tinted(dir / "tinted.png", std::ios::binary);
  shot = engine::Texture2D::Decode("tinted", std::string(std::istreambuf_iterator<char>(tinted), {}));
  EXPECT_NEAR(shot->GetPixel(240, 90).r, 0, 0.02);
  EXPECT_NEAR(shot->GetPixel(240, 90).g, 32 / 255.0, 0.02);
}

}  // namespace
