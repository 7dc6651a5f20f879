// Golden images of the drawn UI: the example's loading panel drawn in-process on a screen
// with no camera, and the example's station panel over the map as `velmora run` captures it
// after a timeline tap on a station. Set VELMORA_UPDATE_GOLDENS=1 to rewrite the PNGs after a
// deliberate change of the look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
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
    dir = fs::temp_directory_path() /
          ("velmora_ui_draw_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
  fs::path dir;
};

TEST_F(DrawTest, TheLoadingPanelDrawsItsBarAndTextsInTheGamesFont) {
  engine::Resources::SetFolder(std::string(VELMORA_SOURCE_DIR) + "/examples/railway/resources");
  auto font = engine::Resources::ReadFile("Font/SourceHanSansCN-Heavy");
  ASSERT_TRUE(font);
  ui::Root::RegisterFont("SourceHanSansCN-Heavy", *font);
  ui::Root::defaultFont = "SourceHanSansCN-Heavy";
  EXPECT_NE(ui::Fonts::PrimaryFile("SourceHanSansCN-Heavy").find("wqy-microhei"), std::string::npos)
      << "fonts-wqy-microhei is missing: run scripts/setup";
  ui::Packages::Add("GUI/Loading");
  ui::Window window;
  window.contentPane = ui::Packages::CreateObject("Loading", "LoadingPanel");
  dynamic_cast<ui::Slider&>(*window.contentPane->GetChild("loadBar")).SetValue(40);
  window.Show();
  engine::Screen::width = 320;
  engine::Screen::height = 180;
  ui::UiRenderer::Install();
  engine::RenderSystem::RenderFrame();
  ASSERT_TRUE(engine::RenderSystem::CaptureScreen((dir / "loading.png").string()));
  ExpectLooksLike(dir / "loading.png", "loading.png");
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

}  // namespace
