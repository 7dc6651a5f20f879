// Particle systems as scripts reach them: finding one on an object, playing, stopping and
// emitting, the settings as numbers and colours, errors for values out of range, and a pooled
// template with a bad particle field.

#include <string>

#include <nlohmann/json.hpp>

#include "assets/PoolManager.h"
#include "common/Log.h"
#include "engine/Engine.h"
#include "engine/Player.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "engine/particles/ParticleSystem.h"
#include "script/engine/EngineBindings.h"
#include "support/LogCapture.h"
#include "support/LuaTest.h"
#include "support/Switches.h"
#include "tween/TweenBindings.h"

namespace {

// Drives a particle system through its script handle and checks the C++ object behind it. SetUp
// makes one object, "steam", and leaves its handle in the script global of the same name, while
// `system` points to the same component, so a test can write on one side and read on the other.
// Time passes only through player.Step() or Simulate, which makes the particle counts exact.
class ParticleBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    engine::RegisterEngineComponents();
    engine::World::Get().Reset();
    BindEngine(lua);
    BindTween(lua);
    auto object = engine::SceneObject::Create("steam");
    // The object is inactive while it is configured, so the system first becomes active with these
    // settings and not with its defaults.
    object->SetActive(false);
    system = object->AddComponent<engine::ParticleSystem>();
    // The lifetime of 100 is far longer than a test simulates, so no particle dies and the count
    // equals the number emitted.
    system->Configure({{"emissionRate", 10}, {"startLifetime", 100}, {"randomSeed", 5}});
    object->SetActive(true);
    Run("steam = CS.Engine.ParticleSystem.Of(CS.Engine.SceneObject.Find('steam'))");
  }
  void TearDown() override {
    // Drops the script's handle while the object it refers to still exists, before the world is
    // emptied.
    Run("steam = nil");
    engine::World::Get().Reset();
    LuaTest::TearDown();
  }

  // Not owned: the component belongs to its object, so the pointer must not be used once that
  // object has been destroyed.
  engine::ParticleSystem* system = nullptr;
  engine::Player player{engine::Player::Settings{10, false}};
};

TEST_F(ParticleBindingsTest, ScriptsPlayStopEmitAndSimulate) {
  EXPECT_TRUE(Eval<bool>("steam.isPlaying"));
  player.Step();
  EXPECT_EQ(Eval<int>("steam.particleCount"), 1);
  // Pausing ends isPlaying as well. Stop keeps the particle already there, and Emit works on a
  // stopped system, so 1 + 4 = 5.
  EXPECT_EQ(
      Run<std::string>("steam:Pause()\n"
                       "local paused = tostring(steam.isPaused) .. ' ' .. tostring(steam.isPlaying)\n"
                       "steam:Stop()\n"
                       "steam:Emit(4)\n"
                       "return paused .. ' ' .. tostring(steam.isPlaying) .. ' ' .. steam.particleCount"),
      "true false false 5");
  // Clear removes the five particles and Play starts again from time 0. One second at a rate of 10
  // then gives 10.
  Run("steam:Clear() steam:Play() steam:Simulate(1)");
  EXPECT_EQ(Eval<int>("steam.particleCount"), 10);
  EXPECT_NEAR(Eval<double>("steam.time"), 1.0, 1e-4);
  EXPECT_TRUE(Run<bool>("return CS.Engine.ParticleSystem.Of(CS.Engine.SceneObject.Create('bare')) == nil"));
  // The handle dies with its object.
  engine::SceneObject::Destroy(&system->Object());
  player.Step();
  // Using a handle whose object is gone must raise a script error instead of reaching the removed
  // component through it.
  EXPECT_NE(ErrorOf("steam:Play()"), "");
}

TEST_F(ParticleBindingsTest, GetComponentFindsAParticleSystemByKind) {
  // A component can be asked for by its name or by its class, and both results compare equal to
  // the handle from Of.
  EXPECT_TRUE(
      Run<bool>("local o = CS.Engine.SceneObject.Find('steam')\n"
                "return o:GetComponent('ParticleSystem') == steam and "
                "o:GetComponent(CS.Engine.ParticleSystem) == steam"));
}

TEST_F(ParticleBindingsTest, SettingsReadAndWriteAsNumbersAndColours) {
  // The start values are ranges in C++. A plain number from a script sets both ends, as the
  // lifetime's min and max of 2 show.
  Run("steam.emissionRate = 25\n"
      "steam.startLifetime = 2\n"
      "steam.startSpeed = -1.5\n"
      "steam.startSize = 0.25\n"
      "steam.startColor = CS.Engine.Color(1, 0.5, 0, 0.75)\n"
      "steam.gravityModifier = -0.2\n"
      "steam.loop = false\n"
      "steam.maxParticles = 12\n"
      "steam.simulationSpeed = 0.5\n"
      "steam.duration = 3");
  EXPECT_EQ(system->emissionRate, 25);
  EXPECT_EQ(system->startLifetime.min, 2);
  EXPECT_EQ(system->startLifetime.max, 2);
  EXPECT_EQ(system->startSpeed.min, -1.5f);
  EXPECT_EQ(system->startSize.max, 0.25f);
  EXPECT_EQ(system->startColor.min, (engine::Color{1, 0.5f, 0, 0.75f}));
  // -0.2 has no exact binary form, unlike -1.5 or 0.25, so this one is compared with a tolerance.
  EXPECT_FLOAT_EQ(system->gravityModifier, -0.2f);
  EXPECT_FALSE(system->loop);
  EXPECT_EQ(system->maxParticles, 12);
  EXPECT_EQ(system->simulationSpeed, 0.5f);
  EXPECT_EQ(system->duration, 3);
  EXPECT_EQ(
      Run<std::string>("local c = steam.startColor\n"
                       "return string.format('%g %g %g %g %g %g', steam.emissionRate, steam.startSize,\n"
                       "  c.r, c.g, c.b, c.a)"),
      "25 0.25 1 0.5 0 0.75");
  system->startSpeed = {1, 3};  // a range reads as its middle
  EXPECT_EQ(Eval<double>("steam.startSpeed"), 2.0);

  auto smoke = std::make_shared<engine::Texture2D>("smoke", 4, 4);
  lua.Globals().Set("smoke", smoke);
  Run("steam.texture = smoke");
  EXPECT_EQ(system->texture, smoke);
  EXPECT_EQ(Eval<std::string>("steam.texture.name"), "smoke");
  // nil is accepted as "no texture" and clears the reference on the C++ side.
  Run("steam.texture = nil smoke = nil");
  EXPECT_EQ(system->texture, nullptr);
}

TEST_F(ParticleBindingsTest, ValuesOutOfRangeRaiseScriptErrors) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Zero is allowed for the settings that must be at least 0, but not for duration. math.huge
  // passes every lower bound, so being finite is a check of its own.
  const Case cases[] = {
      {"steam.emissionRate = -1", "emissionRate must be at least 0"},
      {"steam.startLifetime = -2", "startLifetime must be at least 0"},
      {"steam.startSize = -0.1", "startSize must be at least 0"},
      {"steam.maxParticles = -5", "maxParticles must be at least 0"},
      {"steam.maxParticles = 2000000000", "maxParticles must be at most 1000000"},
      {"steam.duration = 0", "duration must be above 0"},
      {"steam:Simulate(-1)", "Simulate's seconds must be at least 0"},
      {"steam:Simulate(math.huge)", "Simulate's seconds must be finite"},
      {"steam.emissionRate = math.huge", "emissionRate must be finite"},
      {"steam.simulationSpeed = math.huge", "simulationSpeed must be finite"},
      {"steam.startLifetime = math.huge", "startLifetime must be finite"},
      {"steam.emissionRate = 'many'", "number expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // ErrorOf after << runs the code a second time, but only when the check has failed.
    EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << ErrorOf(c.code);
  }
  // Three rows tried to write emissionRate: -1, infinity and a string. It still has the 10 from
  // SetUp, so a value is checked before it is stored.
  EXPECT_EQ(system->emissionRate, 10);  // unchanged by the refused writes
}

TEST_F(ParticleBindingsTest, APooledTemplateWithABadParticleFieldLogsWhyAndSpawnsNothing) {
  testsupport::SwitchesOn warnings{&GM::Log::isLogWarning};
  testsupport::LogCapture log;
  // The component type is known and just its field has the wrong kind of value, so the error has
  // to come from reading the field.
  auto steam = std::make_shared<engine::Template>(
      "steam.prefabab",
      nlohmann::json{{"name", "Steam"},
                     {"components", {{{"type", "ParticleSystem"}, {"fields", {{"emissionRate", "lots"}}}}}}});
  Dravik::PoolManager pools;
  // Ends the loop below once the callback has run; `spawned` cannot tell, since it is null before
  // and after a refused spawn.
  bool answered = false;
  std::shared_ptr<engine::SceneObject> spawned;
  pools.SpawnObjectAsync(steam, [&](std::shared_ptr<engine::SceneObject> o) {
    answered = true;
    spawned = o;
    return o;
  });
  // The answer may take some frames. Three rounds are the limit, so a callback that never comes
  // cannot hang the test.
  for (int i = 0; i < 3 && !answered; ++i) {
    pools.Update();
    player.Step();
  }
  EXPECT_EQ(spawned, nullptr);
  // The line names the pool, the component, the field and the refused value, and it is logged once
  // however many rounds were run.
  EXPECT_EQ(
      log.Count("The pool of Steam cannot make an object: ParticleSystem field \"emissionRate\": expected a "
                "number, not \"lots\""),
      1u)
      << testing::PrintToString(log.Lines());
}

}  // namespace
