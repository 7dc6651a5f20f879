// CameraManager: taps against pans, pan amounts, the board check, fingers, UI checks,
// on-screen checks, captures, camera switches and the errors of a missing camera.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MapFixture.h"
#include "common/CommonConfigs.h"
#include "engine/physics/Collider.h"
#include "engine/render/GlContext.h"
#include "engine/render/PostEffect.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"
#include "view/ClickComp.h"
#include "view/SceneRef.h"

using engine::Input;
using engine::Vector2;
using engine::Vector3;

namespace {

// Puts one clickable box over the screen's centre and counts its taps. The box sits at the origin,
// straight ahead of the camera, so a press at pixel (100, 50) hits it. GoogleTest builds a new
// fixture for each test, so the tap count starts at 0, but within a test it adds up across
// presses.
class CameraManagerTest : public viewtest::MapFixture {
 protected:
  void SetUp() override {
    // This has to come first: it resets the world, which would drop a station made earlier, and it
    // names the layers and creates the main camera.
    MapFixture::SetUp();
    auto zone = engine::SceneObject::Create("Station");
    // Layer 8 is the one MapFixture names "BaseItemCollider".
    zone->SetLayer(8);
    zone->transform().SetLocalScale({4, 4, 1});
    zone->AddComponent<engine::BoxCollider>();
    manager = engine::SceneObject::Create("CameraManager")->AddComponent<CameraManager>();
    manager->AddClickComp(zone.get(), "station", [this] { ++taps; });
    // One frame without input lets the new components start before a test sends its first press.
    Frame();
  }

  // A press at the screen's centre (over the zone), a move of `distance` pixels, a release.
  void PressMoveRelease(float distance) {
    // Press, move and release each get a frame of their own, because Frame holds a single input
    // function and runs it once. The last frame has no input, so the one after the release has
    // also passed when callers read the results.
    Frame([] { Input::Press({100, 50}); });
    Frame([distance] { Input::Move({100 + distance, 50}); });
    Frame([distance] { Input::Release({100 + distance, 50}); });
    Frame();
  }

  CameraManager* manager = nullptr;
  int taps = 0;
};

// The threshold itself belongs to the pan: 1.9 pixels still tap, 2.0 do not. The count stays at 1
// after the second call because it carries over from the first.
TEST_F(CameraManagerTest, AMoveUnderTwoPixelsIsATapAndTwoPixelsIsAPan) {
  PressMoveRelease(1.9f);
  EXPECT_EQ(taps, 1);
  EXPECT_FLOAT_EQ(manager->deltaX, 0);
  PressMoveRelease(2.0f);
  EXPECT_EQ(taps, 1);
  EXPECT_FLOAT_EQ(manager->deltaX, 0);  // the first pan step has a zero delta
}

TEST_F(CameraManagerTest, PanStepsAddPixelsOverThirty) {
  Frame([] { Input::Press({100, 50}); });
  Frame([] { Input::Move({103, 50}); });  // crosses the threshold: adds 0
  EXPECT_FLOAT_EQ(manager->deltaX, 0);
  Frame([] { Input::Move({163, 50}); });
  // From 103 to 163 is 60 pixels, and 60 / 30 = 2.
  EXPECT_FLOAT_EQ(manager->deltaX, 2.0f);
  Frame([] { Input::Move({133, 80}); });
  // The step of -30 pixels takes 1 away again. The 30 pixels upwards do not enter deltaX, but they
  // show in _panVelocity, which holds the last step in undivided pixels.
  EXPECT_FLOAT_EQ(manager->deltaX, 1.0f);
  EXPECT_EQ(manager->_panVelocity, (Vector2{-30, 30}));
}

TEST_F(CameraManagerTest, BoardMarkersStopPansTowardsThem) {
  // Orthographic, so that markers at x -10 and 10 are exactly on the screen's edges.
  camera->orthographic = true;
  auto left = engine::SceneObject::Create("left");
  left->transform().SetPosition({-10, 0, 0});
  manager->leftObj = left;
  // A step towards a marker on the edge is dropped whole. With the left marker, -30 adds nothing,
  // while +30 still adds 30 / 30 = 1.
  manager->CheckBoard({-30, 0, 0});
  EXPECT_FLOAT_EQ(manager->deltaX, 0);
  manager->CheckBoard({30, 0, 0});
  EXPECT_FLOAT_EQ(manager->deltaX, 1);
  // Only one marker is set at a time, so each direction is tested alone; deltaX keeps its 1 from
  // the step before.
  manager->leftObj.reset();
  auto right = engine::SceneObject::Create("right");
  right->transform().SetPosition({10, 0, 0});
  manager->rightObj = right;
  manager->CheckBoard({30, 0, 0});
  EXPECT_FLOAT_EQ(manager->deltaX, 1);
  manager->CheckBoard({-60, 0, 0});
  // The step away from the right marker counts in full: 1 - 60 / 30 = -1.
  EXPECT_FLOAT_EQ(manager->deltaX, -1);
}

TEST_F(CameraManagerTest, ASecondFingerMovesTheTrackedPointWithoutAJump) {
  Frame([] { Input::TouchDown(1, {100, 50}); });
  Frame([] { Input::TouchMove(1, {110, 50}); });
  Frame([] { Input::TouchMove(1, {140, 50}); });
  EXPECT_FLOAT_EQ(manager->deltaX, 1);
  // The tracked point goes from 140 to (140 + 180) / 2 = 160. Counted as a pan step, those 20
  // pixels would add 0.67 to deltaX.
  Frame([] { Input::TouchDown(2, {180, 50}); });  // midpoint 160: no jump
  EXPECT_FLOAT_EQ(manager->deltaX, 1);
  EXPECT_EQ(manager->_touchPosition, (Vector2{160, 50}));
  // Both fingers move within one frame, so the midpoint goes from 160 to 190 in a single step and
  // adds 30 / 30 = 1.
  Frame([] {
    Input::TouchMove(1, {170, 50});
    Input::TouchMove(2, {210, 50});
  });
  EXPECT_FLOAT_EQ(manager->deltaX, 2);
}

TEST_F(CameraManagerTest, StoppedMovesKeepThePanStateAndUiTouchesCancelIt) {
  Frame([] { Input::Press({100, 50}); });
  Frame([] { Input::Move({110, 50}); });
  // Set while the pan is under way, so the release in the next frame does not end the pan state.
  // That is why the motionless press after it is no tap.
  manager->isStopMove = true;
  Frame([] { Input::Release({110, 50}); });
  PressMoveRelease(0);
  EXPECT_EQ(taps, 0);  // the pan state of the stopped pan still holds
  // The touch over the UI clears the pan state even though isStopMove is still set. Both flags are
  // lifted before the last press, which then taps again.
  ui::Root::touchOverUI = true;
  Frame();
  EXPECT_FALSE(manager->_isPanningCameraStarted);
  manager->isStopMove = false;
  ui::Root::touchOverUI = false;
  PressMoveRelease(0);
  EXPECT_EQ(taps, 1);
}

TEST_F(CameraManagerTest, IsInScreenTestsOnlyTheHorizontalViewportCoordinate) {
  // A viewport y of 5 is far above the screen and still passes, since only x is tested. The depth
  // of 10 puts the point on the plane z = 0.
  EXPECT_TRUE(manager->IsInScreen(camera->ViewportToWorldPoint({0.5f, 5.0f, 10})));
  EXPECT_FALSE(manager->IsInScreen(camera->ViewportToWorldPoint({-0.0001f, 0.5f, 10})));
  EXPECT_FALSE(manager->IsInScreen(camera->ViewportToWorldPoint({1.0001f, 0.5f, 10})));
  camera->orthographic = true;  // x -10 and 10 are exactly on the edges, which are outside
  EXPECT_FALSE(manager->IsInScreen({-10, 0, 0}));
  EXPECT_FALSE(manager->IsInScreen({10, 0, 0}));
  EXPECT_TRUE(manager->IsInScreen({9.99f, 0, 0}));
}

TEST_F(CameraManagerTest, AddClickCompTwiceKeepsOneComponentWithTheLastValues) {
  auto* zone = engine::SceneObject::Find("Station");
  int second = 0;
  manager->AddClickComp(zone, "second", [&second] { ++second; });
  int count = 0;
  // Walks the whole component list, because GetComponent returns one match and could not reveal a
  // duplicate.
  for (const auto& c : zone->Components()) count += dynamic_cast<ClickComp*>(c.get()) != nullptr;
  EXPECT_EQ(count, 1);
  EXPECT_EQ(zone->GetComponent<ClickComp>()->param, "second");
  PressMoveRelease(0);
  EXPECT_EQ(second, 1);
  // The second call replaced the callback, so the first one is no longer run.
  EXPECT_EQ(taps, 0);
  EXPECT_THROW(manager->AddClickComp(nullptr, "x", nullptr), std::invalid_argument);
}

TEST_F(CameraManagerTest, SwitchesReachEffectsDepthAndLayers) {
  auto* bloom = camera->Object().AddComponent<engine::BloomAndFlares>();
  manager->bloom = engine::HandleOf<engine::PostEffect>(bloom);
  manager->HideBloom();
  EXPECT_FALSE(bloom->Enabled());
  manager->ShowBloom();
  EXPECT_TRUE(bloom->Enabled());
  manager->HideFXAA();  // absent: nothing happens
  manager->SetDepthEnabled(true);
  EXPECT_EQ(camera->depthTextureMode, engine::DepthTextureMode::Depth);
  manager->HideLayer("GroundCollider");
  // "GroundCollider" is layer 9, so hiding it clears bit 9 of the full mask and showing it sets
  // the bit again, back to -1.
  EXPECT_EQ(camera->cullingMask, ~(1 << 9));
  // An unknown name must leave the mask alone. Were it taken for index 0, it would hide "Default",
  // the layer hidden on purpose at the end.
  manager->HideLayer("NoSuchLayer");
  EXPECT_EQ(camera->cullingMask, ~(1 << 9));
  manager->ShowLayer("GroundCollider");
  EXPECT_EQ(camera->cullingMask, -1);
  manager->HideLayer("Default");  // layer 0
  EXPECT_EQ(camera->cullingMask, ~1);
}

TEST_F(CameraManagerTest, OperationsWithoutAMainCameraOrEventFailClearly) {
  // Checked while the camera still exists, so the error can only come from the null event.
  EXPECT_THROW(manager->OnCameraPan(nullptr), std::invalid_argument);
  // Takes effect without a frame. From here on the fixture's camera pointer must not be used.
  engine::SceneObject::DestroyImmediate(&camera->Object());
  for (auto call : std::vector<std::function<void()>>{[this] { manager->IsInScreen({}); },
                                                      [this] { manager->SetDepthEnabled(true); },
                                                      [this] { manager->HideLayer("UI"); },
                                                      [this] {
                                                        manager->ScreenCapture(nullptr, {0, 0, 8, 8});
                                                      }}) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The text is checked as well as the type, so a runtime_error raised for another reason does
      // not pass.
      EXPECT_NE(std::string(e.what()).find("no main camera"), std::string::npos) << e.what();
    }
  }
  PressMoveRelease(0);  // the frame's own tap check logs the error instead of failing the frame
  EXPECT_EQ(taps, 0);
}

TEST_F(CameraManagerTest, SavingBeforeACaptureWritesNothingAndSaysSo) {
  // gameDataDirectory returns a reference to the shared setting, so the assignment redirects where
  // the manager saves.
  CommonConfigs::gameDataDirectory() = std::filesystem::temp_directory_path().string();
  const std::string name = "velmora_no_capture_" + std::to_string(::getpid());
  auto file = std::filesystem::temp_directory_path() / (name + ".png");
  // A file left by an earlier process with the same id would make the existence check below fail.
  std::filesystem::remove(file);
  const testsupport::LogCapture log;
  manager->SaveScreenCapture(name);
  const auto errors = log.Lines(engine::LogLevel::Error);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Asserted, not expected, because the next line reads the first entry.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(file.string()), std::string::npos);
}

TEST_F(CameraManagerTest, ACaptureSmallerThanTheScreenReadsWhatFits) {
  if (!engine::GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
  auto red = std::make_shared<engine::Material>("capture red", "UnlitAlphaTest");
  red->SetColor("_Color", {1, 0, 0, 1});
  auto* renderer = engine::SceneObject::Find("Station")->AddComponent<engine::MeshRenderer>();
  renderer->mesh = engine::Mesh::Cube();
  renderer->sharedMaterials = {red};
  // The null camera stands for the main camera. The texture exists with its size straight after
  // the call, but its pixels come later.
  manager->ScreenCapture(nullptr, {0, 0, 60, 30});
  ASSERT_TRUE(manager->GetScreenCapture());
  EXPECT_EQ(manager->GetScreenCapture()->Width(), 60);
  Frame();  // filled at the end of the frame
  auto texture = manager->GetScreenCapture();
  EXPECT_EQ(texture->Height(), 30);
  // Row 29 is the last of 30, so rows count from the top. The red box covers the middle of the
  // screen and leaves this corner to the background.
  EXPECT_NEAR(texture->GetPixel(0, 29).r, camera->backgroundColor.r, 0.02);  // bottom-left: sky
  // The capture folder does not exist yet: saving makes it.
  const auto persistent =
      std::filesystem::temp_directory_path() / ("velmora_capture-" + std::to_string(::getpid()));
  CommonConfigs::gameDataDirectory() = (persistent / "StreamingAssets").string();
  manager->SaveScreenCapture("velmora_capture");
  auto file = persistent / "StreamingAssets" / "velmora_capture.png";
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them this line would
  // declare a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(engine::Texture2D::Decode("saved", bytes)->Width(), 60);
  std::filesystem::remove_all(persistent);
  // MapFixture's TearDown resets the world and the input but not the render system, so a test that
  // has rendered does it here.
  engine::RenderSystem::Reset();
}

}  // namespace
