// The live reload of a game folder, driven by its real watcher: an animation clip saved anew
// goes into the animators that play it, from the same time on, and a changed material's
// values into the material the renderers share; a source that does not parse or pack
// changes nothing.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/render/Material.h"
#include "reload/LiveReload.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

std::string Bob(float top) {
  return R"({ "name": "Bob", "wrapMode": "Loop", "curves": [
    { "property": "localPosition.y", "keys": [[0, 0], [1, )" +
         std::to_string(top) + R"(], [2, 0]] } ] })";
}

class LiveReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = fs::current_path() / ("live-reload-" + std::to_string(::getpid()));
    fs::remove_all(game);
    fs::create_directories(game / "resources" / "Anim");
    Write(Bob(1));
    engine::Resources::SetFolder((game / "resources").string());
    engine::World::Get().Reset();
    engine::RegisterEngineComponents();
  }
  void TearDown() override {
    engine::World::Get().Reset();
    engine::MaterialLibrary::Clear();
    fs::remove_all(game);
  }
  void Write(const std::string& text) { std::ofstream(game / "resources" / "Anim" / "Bob.anim") << text; }
  // Applies what the watcher posts until a log line contains `text`, for at most 5 s.
  bool ApplyUntil(reload::LiveReload& reload, testsupport::LogCapture& log, const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      reload.Apply();
      if (!log.LinesWith(text).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path game;
};

TEST_F(LiveReloadTest, ASavedClipPlaysOnInTheAnimatorsThatHoldItAndABadOneChangesNothing) {
  auto sign = engine::SceneObject::Create("Sign");
  auto* animator = sign->AddComponent<engine::Animator>();
  animator->AddClip(engine::AnimationClip::Load("Anim/Bob"));
  animator->Play("Bob");
  animator->Advance(0.5f);
  auto other = engine::SceneObject::Create("Other");
  auto* unrelated = other->AddComponent<engine::Animator>();
  unrelated->AddClip(engine::AnimationClip::Parse(Bob(7)));  // not read from the file

  animator->Sample();
  const float before = sign->transform().LocalPosition().y;  // the curve's value at 0.5 s
  ASSERT_GT(before, 0);

  testsupport::LogCapture log;
  reload::LiveReload reload(game);
  Write("{ \"name\": ");
  ASSERT_TRUE(ApplyUntil(reload, log, "resources/Anim/Bob.anim: Anim/Bob.anim:"));
  animator->Sample();
  EXPECT_FLOAT_EQ(sign->transform().LocalPosition().y, before);

  Write(Bob(3));
  ASSERT_TRUE(ApplyUntil(reload, log, "applied Anim/Bob (1 animator)"));
  EXPECT_TRUE(animator->IsPlaying());
  EXPECT_DOUBLE_EQ(animator->PlayTime(), 0.5);
  animator->Sample();
  EXPECT_FLOAT_EQ(sign->transform().LocalPosition().y, 3 * before);  // the new curve, three times as high
  unrelated->Play("Bob");
  unrelated->Advance(1);
  unrelated->Sample();
  EXPECT_FLOAT_EQ(other->transform().LocalPosition().y, 7);
}

TEST_F(LiveReloadTest, AChangedMaterialGivesTheSharedMaterialItsNewValues) {
  const fs::path source = game / "res" / "Material" / "Paint.mat";
  fs::create_directories(source.parent_path());
  auto paint = [&](const std::string& text) { std::ofstream(source) << text; };
  const std::string red = R"({ "shader": "Standard", "colors": { "_Color": [1, 0, 0] } })";
  paint(red);
  auto shared = engine::MaterialLibrary::Add(engine::Material::FromJson("Paint", nlohmann::json::parse(red)));

  testsupport::LogCapture log;
  reload::LiveReload reload(game);
  paint(R"({ "shader": "Standard", "colors": { "_Color": [0, 1, 0] } })");
  ASSERT_TRUE(ApplyUntil(reload, log, "applied material Paint"));
  EXPECT_EQ(engine::MaterialLibrary::Find("Paint"), shared);
  EXPECT_EQ(shared->GetColor("_Color").g, 1);
  EXPECT_EQ(shared->GetColor("_Color").r, 0);

  paint(R"({ "colors": { "_Color": [0, 0, 1] } })");
  ASSERT_TRUE(ApplyUntil(reload, log, "live reload: res/: "));
  EXPECT_EQ(shared->GetColor("_Color").g, 1);
}

}  // namespace
