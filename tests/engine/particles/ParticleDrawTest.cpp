// Particle systems as a camera draws them on a real headless GL context: a small system
// against its golden image, blending, textures and the camera's culling mask. Every case is
// skipped where the machine has no GL.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "support/GoldenImage.h"

using namespace engine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class ParticleDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    if (!GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
    Screen::width = 64;
    Screen::height = 64;
    auto cameraObject = SceneObject::Create("camera");
    cameraObject->transform().SetPosition({0, 0, -6});
    camera = cameraObject->AddComponent<Camera>();
    camera->fieldOfView = 50;
    camera->backgroundColor = {0.1f, 0.1f, 0.15f, 1};
  }
  void TearDown() override {
    World::Get().Reset();
    RenderSystem::Reset();
    Screen::width = 1280;
    Screen::height = 720;
  }

  ParticleSystem* Make(const json& fields) {
    auto object = SceneObject::Create("effect");
    object->SetActive(false);
    auto* system = object->AddComponent<ParticleSystem>();
    system->Configure(fields);
    object->SetActive(true);
    return system;
  }

  // The screen after a render, read back.
  std::shared_ptr<Texture2D> Capture(const fs::path& png) {
    RenderSystem::RenderFrame();
    EXPECT_TRUE(RenderSystem::CaptureScreen(png.string()));
    std::ifstream in(png, std::ios::binary);
    return Texture2D::Decode("capture", std::string(std::istreambuf_iterator<char>(in), {}));
  }

  Camera* camera = nullptr;
  Player player{Player::Settings{30, false}};
};

fs::path TempPng(const char* name) {
  return fs::temp_directory_path() / (std::string("velmora_particles_") + std::to_string(::getpid()) + name);
}

void ExpectColor(Color actual, Color expected, float tolerance = 0.03f) {
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST_F(ParticleDrawTest, ASmallFountainLooksAsBefore) {
  Make({{"randomSeed", 42},
        {"emissionRate", 30},
        {"startLifetime", {1, 1.4}},
        {"startSpeed", {3.5, 4.5}},
        {"startSize", {0.4, 0.8}},
        {"startColor", {{1, 0.6, 0.1, 1}, {0.3, 0.6, 1, 1}}},
        {"gravityModifier", 0.5},
        {"shape", {{"type", "cone"}, {"angle", 25}, {"radius", 0.2}}},
        {"colorOverLifetime", {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}},
        {"sizeOverLifetime", {{0, 0.5}, {1, 1.5}}}})
      ->transform()
      .SetPosition({0, -2, 0});
  for (int i = 0; i < 45; ++i) player.Step();
  const fs::path png = TempPng("_fountain.png");
  Capture(png);
  testsupport::ExpectLooksLike(png, fs::path(VELMORA_TEST_DATA) / "fountain.png");
  fs::remove(png);
}

TEST_F(ParticleDrawTest, BlendingTexturesAndTheCullingMask) {
  const json one = {{"emissionRate", 0},
                    {"startSpeed", 0},
                    {"startSize", 2},
                    {"shape", {{"type", "point"}}},
                    {"startColor", {1, 0, 0, 0.5}}};
  ParticleSystem* system = Make(one);
  system->Emit(1);
  const fs::path png = TempPng("_blend.png");
  // Half red over the background, full at the spot's centre only.
  auto image = Capture(png);
  ExpectColor(image->GetPixel(32, 32), {0.55f, 0.05f, 0.075f});
  ExpectColor(image->GetPixel(32, 4), {0.1f, 0.1f, 0.15f});

  MaterialLibrary::Add(std::make_shared<Material>("particle test glow", "ParticlesAdditive"))
      ->SetColor("_TintColor", {1, 1, 1, 1});
  system->material = MaterialLibrary::Find("particle test glow");
  image = Capture(png);
  ExpectColor(image->GetPixel(32, 32), {0.6f, 0.1f, 0.15f});  // added: the background shows through

  // A texture fills the whole quad (no round spot), multiplied by the particle's colour.
  Resources::SetFolder(VELMORA_TEST_DATA);
  ParticleSystem* textured = Make({{"emissionRate", 0},
                                   {"startSpeed", 0},
                                   {"startSize", 2},
                                   {"shape", {{"type", "point"}}},
                                   {"texture", "Green"}});
  textured->Emit(1);
  system->Object().SetActive(false);
  image = Capture(png);
  const int corner = 32 + 8;  // inside the quad, where the round spot has faded out
  ExpectColor(image->GetPixel(corner, corner), {0, 1, 0});
  // A texture destroyed since (its bundle closed without keeping it) leaves the round spot.
  auto green = textured->texture;
  green->Destroy();
  image = Capture(png);
  ExpectColor(image->GetPixel(corner, corner), {0.1f, 0.1f, 0.15f});
  ExpectColor(image->GetPixel(32, 32), {1, 1, 1});

  textured->Object().SetLayer(8);
  camera->cullingMask = ~(1 << 8);
  image = Capture(png);
  ExpectColor(image->GetPixel(32, 32), {0.1f, 0.1f, 0.15f});
  fs::remove(png);
}

}  // namespace
