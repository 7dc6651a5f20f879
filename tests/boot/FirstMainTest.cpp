// The boot scene's loading routine on the real frame loop: the bar's value frame by frame, the
// held-back switch to "Scene1", what survives the switch and what is disposed with the boot scene.

#include <cmath>

#include "BootGame.h"
#include "engine/SceneObject.h"

namespace boottest {
namespace {

class FirstMainTest : public BootGame {
 protected:
  void SetUp() override {
    BootGame::SetUp();
    Write("scenes/Scene1.json", R"({ "objects": [ { "name": "Marker" } ] })");
  }

  void BootScene(std::string_view firstMainFields) {
    Write("scenes/Boot.json", std::string(R"({ "objects": [
      { "name": "LoadingFigure" },
      { "name": "Backdrop" },
      { "name": "Boot", "components": [ { "type": "FirstMain", "fields": )") +
                                  std::string(firstMainFields) + " } ] } ] }");
  }

  struct Frame {
    int64_t number;
    std::string scene;
    float progress;   // FirstMain's own value, unclamped
    double bar = -1;  // the slider's value; -1 once the panel is gone
  };

  // Runs frames until "Scene1" is current (or a limit), recording each frame's end state.
  std::vector<Frame> RunUntilScene1(engine::Player& player) {
    std::vector<Frame> frames;
    for (int i = 0; i < 400; ++i) {
      player.Step();
      Frame f{engine::Time::frameCount, engine::Scenes::Current().Name(), 0};
      if (auto* first = Velmora::FirstMain::Instance; first && f.scene == "Boot")
        f.progress = first->Progress();
      if (auto* bar = dynamic_cast<ui::Slider*>(ui::Root::FindPath("LoadingPanel/loadBar")))
        f.bar = bar->Value();
      frames.push_back(f);
      if (f.scene == "Scene1") break;
    }
    return frames;
  }
};

bool IsHundredths(float value) {
  return std::abs(value * 100 - std::round(value * 100)) < 1e-3;
}

TEST_F(FirstMainTest, BarCreepsThenFillsOnePerFrameAndTheSwitchWaitsAFrameAtHundred) {
  BootScene(R"({ "loadingAnimation": "LoadingFigure" })");
  engine::Scenes::Load("Boot");
  engine::Player player({});
  const std::vector<Frame> frames = RunUntilScene1(player);
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames.back().scene, "Scene1") << "the switch never happened";

  // The routine first waits 0.02 s: the bar stays at 0.
  size_t i = 0;
  while (i < frames.size() && frames[i].progress == 0) ++i;
  EXPECT_GE(i, 1u);
  // The creep: hundredths below 1 while the scene loads in the background.
  const size_t creepStart = i;
  while (i < frames.size() && frames[i].progress < 1) {
    EXPECT_TRUE(IsHundredths(frames[i].progress)) << frames[i].progress;
    EXPECT_NEAR(frames[i].bar, frames[i].progress, 1e-6);
    if (i > creepStart) {
      EXPECT_GE(frames[i].progress, frames[i - 1].progress);
    }
    ++i;
  }
  ASSERT_GT(i, creepStart) << "the bar never crept";
  const float creep = frames[i - 1].progress;
  EXPECT_GT(creep, 0);

  // The fill: +1 each frame; the creep stays below 1, so it takes 100 steps.
  const size_t fillStart = i;
  while (i < frames.size() && frames[i].progress < 100) {
    EXPECT_NEAR(frames[i].progress, creep + static_cast<float>(i - fillStart + 1), 1e-3)
        << "frame " << frames[i].number;
    EXPECT_EQ(frames[i].scene, "Boot");
    ++i;
  }
  ASSERT_LT(i + 2, frames.size());
  EXPECT_EQ(i - fillStart, 99u);
  const Frame& full = frames[i];
  EXPECT_NEAR(full.progress, creep + 100, 1e-3);
  EXPECT_EQ(full.bar, 100) << "the slider spans 0 to 100";
  EXPECT_EQ(full.scene, "Boot");

  // The frame after the bar first shows 100 allows the switch; the engine makes it at the
  // start of the next frame.
  EXPECT_EQ(LoggedAt("switching to Scene1"), full.number + 1);
  EXPECT_EQ(frames[i + 1].scene, "Boot");
  EXPECT_EQ(frames[i + 1].bar, 100);
  EXPECT_EQ(frames[i + 2].number, full.number + 2);
  EXPECT_EQ(frames[i + 2].scene, "Scene1");
  EXPECT_NE(engine::SceneObject::Find("Marker"), nullptr);

  // The loading panel closed with the boot scene; the loading figure survived it.
  EXPECT_TRUE(ui::Root::Windows().empty());
  EXPECT_EQ(frames[i + 2].bar, -1);
  EXPECT_EQ(engine::SceneObject::Find("Backdrop"), nullptr);
  engine::SceneObject* figure = engine::SceneObject::Find("LoadingFigure");
  ASSERT_NE(figure, nullptr);
  EXPECT_TRUE(figure->IsKeptAcrossScenes());
  EXPECT_EQ(Velmora::FirstMain::Instance, nullptr) << "the boot component is gone";

  // It stays through later frames: nothing in the host removes it.
  for (int n = 0; n < 3; ++n) player.Step();
  EXPECT_NE(engine::SceneObject::Find("LoadingFigure"), nullptr);
}

TEST_F(FirstMainTest, StartSetsUpTheUiAndShowsThePanel) {
  BootScene("{}");
  engine::Scenes::Load("Boot");
  engine::Player player({});
  player.Step();
  ASSERT_NE(Velmora::FirstMain::Instance, nullptr);
  EXPECT_TRUE(ui::Root::HasFont("SourceHanSansCN-Heavy"));
  EXPECT_EQ(ui::Root::defaultFont, "SourceHanSansCN-Heavy");
  EXPECT_FLOAT_EQ(ui::Root::modalLayerColor.a, 0.4f);
  EXPECT_FLOAT_EQ(ui::Root::modalLayerColor.r, 0);
  ASSERT_EQ(ui::Root::Windows().size(), 1u);
  const auto& pane = ui::Root::Windows()[0]->contentPane;
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->Name(), "LoadingPanel");
  EXPECT_EQ(pane->width, ui::Root::width);
  EXPECT_EQ(pane->height, ui::Root::height);
  auto* bar = dynamic_cast<ui::Slider*>(pane->GetChild("loadBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Value(), 0);
}

TEST_F(FirstMainTest, AMissingLoadingAnimationIsSkipped) {
  for (std::string_view fields : {R"({ "loadingAnimation": "NoSuchFigure" })", "{}"}) {
    SCOPED_TRACE(fields);
    ResetProcessState();
    BootScene(fields);
    engine::Scenes::Load("Boot");
    engine::Player player({});
    player.Step();
    ASSERT_NE(Velmora::FirstMain::Instance, nullptr);
    EXPECT_EQ(Velmora::FirstMain::Instance->loadingAnimation, nullptr);
    const std::vector<Frame> frames = RunUntilScene1(player);
    ASSERT_EQ(frames.back().scene, "Scene1");
    EXPECT_FALSE(engine::Application::Failed());
    EXPECT_TRUE(engine::World::Get().KeptRoots().empty());
    EXPECT_EQ(engine::SceneObject::Find("LoadingFigure"), nullptr);
  }
}

TEST_F(FirstMainTest, AGameWithoutTheLoadingPackageFailsToStart) {
  BootScene("{}");
  fs::remove(root / "resources/GUI/Loading.json");
  engine::Scenes::Load("Boot");
  engine::Player player({});
  EXPECT_EQ(player.Run(10), 1);
  EXPECT_TRUE(engine::Application::Failed());
  EXPECT_NE(engine::Application::Failure().find("GUI/Loading"), std::string::npos)
      << engine::Application::Failure();
}

// Without the scene it switches to the game cannot go on: the run fails naming the scene and
// the reason, rather than sitting at a full bar.
TEST_F(FirstMainTest, AMissingOrBrokenScene1FailsTheRun) {
  struct Case {
    const char* what;
    const char* scene1;  // nullptr: no file
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, "scene 'Scene1' not found ("},
      {"malformed", "{ not json", "scene 'Scene1' is malformed: "},
      {"unbuildable", R"({ "objects": [ { "name": "x", "components": [ { "type": "Unknown" } ] } ] })",
       "scene 'Scene1' failed to load: unknown component type 'Unknown'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    BootScene("{}");
    fs::remove(root / "scenes/Scene1.json");
    if (c.scene1) Write("scenes/Scene1.json", c.scene1);
    engine::Scenes::Load("Boot");
    engine::Player player({});
    EXPECT_LT(player.Run(300), 300);
    EXPECT_TRUE(engine::Application::Failed());
    EXPECT_EQ(engine::Application::Failure().find(c.reason), 0u) << engine::Application::Failure();
  }
}

// A game without the font is told once how to add one, although both scenes set up the UI.
TEST_F(FirstMainTest, AMissingFontIsReportedOnceWithHowToAddIt) {
  Write("scenes/Scene1.json",
        R"({ "objects": [ { "name": "Main", "components": [ { "type": "Main" } ] } ] })");
  PackMain("function Main() end function GetContainer() end");
  fs::remove(root / "resources/Font/SourceHanSansCN-Heavy.font");
  BootScene("{}");
  engine::Scenes::Load("Boot");
  engine::Player player({});
  RunUntilScene1(player);
  player.Step();
  ASSERT_FALSE(engine::Application::Failed()) << engine::Application::Failure();
  ASSERT_NE(Velmora::Main::Instance, nullptr);
  int warnings = 0;
  for (const auto& line : log)
    if (line.text.find("Font/SourceHanSansCN-Heavy not found") != std::string::npos) {
      ++warnings;
      EXPECT_NE(
          line.text.find("add resources/Font/SourceHanSansCN-Heavy.font (any extension) to the game folder; "
                         "a font resource is a text file of installed font family names"),
          std::string::npos)
          << line.text;
    }
  EXPECT_EQ(warnings, 1);
}

}  // namespace
}  // namespace boottest
