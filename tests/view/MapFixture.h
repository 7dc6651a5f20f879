#pragma once
// A small map for the view tests: a 200 x 100 screen, the layers "BaseItemCollider" (8) and
// "GroundCollider" (9), a main camera at (0, 0, -10) looking along +z, and input fed per
// frame by the test before each step.

#include <functional>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Layers.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "ui/Package.h"

namespace viewtest {

class MapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    engine::Input::Reset();
    ui::Root::touchOverUI = false;
    engine::Layers::SetNames({"Default", "", "", "", "", "UI", "", "", "BaseItemCollider", "GroundCollider"});
    engine::Screen::width = 200;
    engine::Screen::height = 100;
    auto object = engine::SceneObject::Create("MainCamera");
    object->SetTag("MainCamera");
    object->transform().SetPosition({0, 0, -10});
    camera = object->AddComponent<engine::Camera>();
    player.AddFrameStartHook([this](int64_t) {
      engine::Input::BeginFrame();
      if (input) std::exchange(input, nullptr)();
    });
  }
  void TearDown() override {
    engine::World::Get().Reset();
    engine::Input::Reset();
    ui::Root::touchOverUI = false;
    engine::Screen::width = 1280;
    engine::Screen::height = 720;
  }

  // Runs one frame with this input at its start.
  void Frame(std::function<void()> feed = nullptr) {
    input = std::move(feed);
    player.Step();
  }

  engine::Camera* camera = nullptr;
  engine::Player player{engine::Player::Settings{}};
  std::function<void()> input;
};

}  // namespace viewtest
