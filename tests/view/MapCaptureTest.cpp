// Golden images: the example's map captured by `velmora run` at day and at night, and a
// shared material block changed through the pool, each compared with a small checked-in PNG.
// Set VELMORA_UPDATE_GOLDENS=1 to rewrite the PNGs after a deliberate change of the look.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "MapFixture.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "support/ChildProcess.h"
#include "support/GoldenImage.h"
#include "view/BaseMatBlock.h"
#include "view/MatBlockPool.h"

namespace {

namespace fs = std::filesystem;

void ExpectLooksLike(const fs::path& captured, const std::string& golden) {
  testsupport::ExpectLooksLike(captured, fs::path(VELMORA_TEST_DATA) / golden);
}

class MapCaptureTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!engine::GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
  }
};

TEST_P(MapCaptureTest, TheExampleMapLooksAsBefore) {
  std::string timeOfDay = GetParam();
  // Test programs of other checkouts may run beside this one: the folder is this process's.
  fs::path dir = fs::temp_directory_path() / ("velmora_map_" + std::to_string(::getpid()) + "_" + timeOfDay);
  fs::remove_all(dir);
  fs::path png = dir / "capture.png";
  fs::create_directories(dir);
  const testsupport::Outcome run = testsupport::RunProgram(
      {VELMORA_BINARY, "run", "--data", (dir / "data").string(), "--frames", "150", "--screen", "320x180",
       "--set", "timeOfDay=" + timeOfDay, "--capture", "150=" + png.string()});
  ASSERT_EQ(run.exit, 0) << run.out << run.err;
  ExpectLooksLike(png, "map_" + timeOfDay + ".png");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(TimesOfDay, MapCaptureTest, ::testing::Values("day", "night"));

class BlockCaptureTest : public viewtest::MapFixture {};

TEST_F(BlockCaptureTest, ASharedBlockChangeShowsOnEveryRendererAfterTheUpdate) {
  if (!engine::GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
  engine::Screen::width = 64;
  engine::Screen::height = 32;
  camera->backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  camera->transform().SetPosition({0, 0, -5});
  auto* pool = engine::SceneObject::Create("pool")->AddComponent<MatBlockPool>();
  auto roof = std::make_shared<engine::Material>("capture roof", "Toon");
  for (float x : {-1.5f, 1.5f}) {
    auto house = engine::SceneObject::Create("house");
    house->transform().SetPosition({x, 0, 0});
    house->transform().SetLocalEulerAngles({20, 30, 0});
    auto* renderer = house->AddComponent<engine::MeshRenderer>();
    renderer->mesh = engine::Mesh::Cube();
    renderer->sharedMaterials = {roof};
    auto* block = house->AddComponent<ToonMatBlock>();
    block->key = "Roof";
    block->_Color = {0.8f, 0.2f, 0.2f, 1};
  }
  Frame();
  pool->blocks["Roof"]->SetColor("_Color", {0.2f, 0.3f, 0.9f, 1});
  pool->UpdateAllMeshRenderer();
  Frame();
  fs::path png = fs::temp_directory_path() / ("velmora_block_change_" + std::to_string(::getpid()) + ".png");
  engine::RenderSystem::RenderFrame();
  ASSERT_TRUE(engine::RenderSystem::CaptureScreen(png.string()));
  ExpectLooksLike(png, "block_change.png");
  fs::remove(png);
  engine::RenderSystem::Reset();
}

}  // namespace
