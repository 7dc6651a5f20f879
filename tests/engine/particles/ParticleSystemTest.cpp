// Particle systems on the frame loop without GL: emission from rates and bursts, lifetimes,
// gravity, values over life, the cap, play states, copies, determinism and the fields' errors.

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Instantiate.h"
#include "engine/Engine.h"
#include "engine/Player.h"
#include "engine/Template.h"
#include "engine/World.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"

using namespace engine;
using nlohmann::json;

namespace {

// Drives particle systems through Player frames of 0.1 s and checks what they hold afterwards:
// counts, ages, positions, colours, sizes and play state. Tests get their systems from Make, move
// them on with Frames, Simulate or Emit, then read Particles() or ParticleCount(), and one test
// hands a system straight to ParticleRenderer to look at its vertices. The World is shared state:
// a Player step advances the systems living in it together, so systems made in one test share its
// frames. SetUp and TearDown reset it around each test, so nothing is carried over.
class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test in the same process, so registering again has to be harmless.
    RegisterEngineComponents();
    World::Get().Reset();
    // The time scale is a global that outlives a test, and the expected numbers below hold only
    // when a frame is a full 0.1 s.
    Time::timeScale = 1;
  }
  void TearDown() override { World::Get().Reset(); }

  // A system on a new object, configured from the fields before it wakes (and plays on awake),
  // as a scene file's would be.
  ParticleSystem* Make(const json& fields, Vector3 at = {}) {
    auto object = SceneObject::Create("effect");
    object->SetActive(false);
    object->transform().SetPosition(at);
    auto* system = object->AddComponent<ParticleSystem>();
    system->Configure(fields);
    object->SetActive(true);
    // Tests go on using this raw pointer after Make returns. It is valid as long as its object
    // lives, which is until DestroyImmediate or the next reset of the World.
    return system;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) player.Step();
  }

  Player player{Player::Settings{10, false}};  // frames of 0.1 s
};

void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(ParticleSystemTest, RatesAndBurstsEmitTheirCountsOverFixedFrames) {
  struct Case {
    const char* name;
    json fields;
    int frames;
    int expected;
  };
  // Each expected count is rate times seconds, rounded down, plus the bursts reached. A rate of
  // 2.5 over 1 s gives 2, with half a particle still owed. Three cycles from 0.25 s, 0.25 s apart,
  // fire at 0.25, 0.5 and 0.75 s, so 3 x 3 = 9. The looping case runs 2.5 s: 4 x 2.5 = 10 from the
  // rate and bursts of 2 at 0, 1 and 2 s.
  const Case cases[] = {
      {"rate only", {{"emissionRate", 10}}, 10, 10},
      {"a fractional rate carries over", {{"emissionRate", 2.5}}, 10, 2},
      {"one burst at the start", {{"emissionRate", 0}, {"bursts", {{{"time", 0}, {"count", 5}}}}}, 1, 5},
      {"a burst of three cycles",
       {{"emissionRate", 0}, {"bursts", {{{"time", 0.25}, {"count", 3}, {"cycles", 3}, {"interval", 0.25}}}}},
       10,
       9},
      {"a looping system fires its burst every cycle",
       {{"emissionRate", 4}, {"duration", 1}, {"bursts", {{{"time", 0}, {"count", 2}}}}},
       25,
       10 + 6},
      {"a system that does not loop ends after its duration",
       {{"emissionRate", 10}, {"duration", 1}, {"loop", false}},
       20,
       10},
      {"bursts beyond the duration never fire",
       {{"emissionRate", 0}, {"duration", 1}, {"bursts", {{{"time", 1.5}, {"count", 4}}}}},
       20,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json fields = c.fields;
    // The longest case runs 2.5 s, so with a lifetime of 100 s no particle dies and the number
    // alive equals the number emitted.
    fields["startLifetime"] = 100;
    ParticleSystem* system = Make(fields);
    Frames(c.frames);
    EXPECT_EQ(system->ParticleCount(), c.expected);
    // Without this the next case's frames would step this system as well.
    SceneObject::DestroyImmediate(&system->Object());
  }
}

TEST_F(ParticleSystemTest, ParticlesDieAtTheEndOfTheirLifetime) {
  ParticleSystem* system = Make({{"emissionRate", 0}, {"startLifetime", 0.45}, {"loop", false}});
  system->Emit(3);
  Frames(4);
  EXPECT_EQ(system->ParticleCount(), 3);
  Frames(1);  // age 0.5: gone
  EXPECT_EQ(system->ParticleCount(), 0);
  EXPECT_TRUE(system->IsPlaying());  // still inside its duration
  // These bring the clock to 5.5 s. The fields set no duration, so the checks before and after
  // rely on the default lying between 0.5 s and 5.5 s.
  Frames(50);
  EXPECT_FALSE(system->IsPlaying());  // past it, with nothing left alive
  // A lifetime of nothing makes no particle at all (nothing would ever see it).
  system->startLifetime = 0;
  system->Emit(3);
  EXPECT_EQ(system->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, GravityAndStartSpeedMoveParticlesExactly) {
  // Straight up at 2 units/s from (1, 2, 3), falling at 9.81 units/s².
  ParticleSystem* system = Make({{"emissionRate", 0},
                                 {"startSpeed", 2},
                                 {"gravityModifier", 1},
                                 {"shape", {{"type", "cone"}, {"angle", 0}, {"radius", 0}}},
                                 {"simulationSpace", "world"}},
                                {1, 2, 3});
  system->Emit(1);
  Frames(5);
  const float t = 0.5f;
  // After five frames the height is 2 + 1 - 1.22625 = 1.77375 and the speed -2.905. The position
  // has to include the half g t squared term: moving by only the old or the new speed in steps of
  // 0.1 s would give a fall of 0.981 or 1.4715 instead of 1.22625, far outside the tolerance of
  // 0.001.
  ExpectNear(system->Particles()[0].position, {1, 2 + 2 * t - 0.5f * 9.81f * t * t, 3});
  ExpectNear(system->Particles()[0].velocity, {0, 2 - 9.81f * t, 0});
  // Moving the object leaves world-space particles where they are.
  system->transform().SetPosition({10, 0, 0});
  ExpectNear(system->WorldPosition(system->Particles()[0]), system->Particles()[0].position);
}

TEST_F(ParticleSystemTest, LocalParticlesFollowTheObjectAndFallInTheWorld) {
  ParticleSystem* system =
      Make({{"emissionRate", 0}, {"startSpeed", 0}, {"gravityModifier", 1}, {"shape", {{"type", "point"}}}},
           {5, 0, 0});
  system->transform().SetLocalEulerAngles({0, 0, 90});  // the object's +y points along world -x
  system->Emit(1);
  Frames(2);
  // 0.1962 units after two frames. Gravity applied along the object's own -y, which the rotation
  // turns to world +x, would end at (5.1962, 0, 0) instead of (5, -0.1962, 0).
  const float fall = 0.5f * 9.81f * 0.2f * 0.2f;
  ExpectNear(system->WorldPosition(system->Particles()[0]), {5, -fall, 0});
  // Only the object moves, with no frame in between, so the particle must be stored relative to
  // it: the same fall now shows below the new place, at 7 - 0.1962 = 6.8038.
  system->transform().SetPosition({0, 7, 0});
  ExpectNear(system->WorldPosition(system->Particles()[0]), {0, 7 - fall, 0});
}

TEST_F(ParticleSystemTest, ColourAndSizeOverLifeAtKnownAges) {
  ParticleSystem* system =
      Make({{"emissionRate", 0},
            {"startLifetime", 2},
            {"startSize", 2},
            {"startColor", {1, 0.5, 1, 1}},
            {"colorOverLifetime", {{0, {1, 1, 1, 0}}, {0.5, {1, 1, 0, 1}}, {1, {0, 1, 1, 0}}}},
            {"sizeOverLifetime", {{0.5, 1}, {0, 0}}}});  // keys in any order
  system->Emit(1);
  struct Age {
    int frames;  // frames run before the check, from the emission
    Color color;
    float size;
  };
  // Expected colours are the start colour times the interpolated key, channel by channel. At a
  // quarter of life the key colour is (1, 1, 0.5, 0.5), which times (1, 0.5, 1, 1) gives (1, 0.5,
  // 0.5, 0.5). The size factor there is 0.5, times the start size 2 gives 1. That works only if
  // the size keys, given out of order, are sorted by age first.
  const Age ages[] = {
      {0, {1, 0.5f, 1, 0}, 0},           // birth
      {5, {1, 0.5f, 0.5f, 0.5f}, 1},     // a quarter: halfway between the first keys
      {5, {1, 0.5f, 0, 1}, 2},           // half
      {5, {0.5f, 0.5f, 0.5f, 0.5f}, 2},  // three quarters: size flat after its last key
  };
  for (const Age& a : ages) {
    // Frames add up from row to row: the particle is checked after 0, 5, 10 and 15 frames in
    // total, which is 0, 0.5, 1 and 1.5 s of its 2 s life.
    Frames(a.frames);
    SCOPED_TRACE(system->Particles()[0].age);
    Color c = system->ColorOf(system->Particles()[0]);
    EXPECT_NEAR(c.r, a.color.r, 1e-4);
    EXPECT_NEAR(c.g, a.color.g, 1e-4);
    EXPECT_NEAR(c.b, a.color.b, 1e-4);
    EXPECT_NEAR(c.a, a.color.a, 1e-4);
    EXPECT_NEAR(system->SizeOf(system->Particles()[0]), a.size, 1e-4);
  }
}

TEST_F(ParticleSystemTest, MaxParticlesCapsEmissionAndBursts) {
  ParticleSystem* system =
      Make({{"emissionRate", 100}, {"maxParticles", 7}, {"bursts", {{{"time", 0}, {"count", 50}}}}});
  // The burst alone asks for 50 and the rate for 10 more each frame, so both sources run into the
  // same limit of 7.
  Frames(3);
  EXPECT_EQ(system->ParticleCount(), 7);
  system->Emit(5);
  EXPECT_EQ(system->ParticleCount(), 7);
  system->Clear();
  system->Emit(std::numeric_limits<int>::max());  // at once: no more work than a full system
  EXPECT_EQ(system->ParticleCount(), 7);
}

TEST_F(ParticleSystemTest, StopLetsParticlesRunOutWhileClearRemovesThemAndPauseFreezes) {
  ParticleSystem* system = Make({{"emissionRate", 10}, {"startLifetime", 1}});
  Frames(5);
  ASSERT_EQ(system->ParticleCount(), 5);
  system->Pause();
  EXPECT_FALSE(system->IsPlaying());
  EXPECT_TRUE(system->IsPaused());
  const float age = system->Particles()[0].age;
  Frames(3);
  EXPECT_EQ(system->Particles()[0].age, age);
  EXPECT_EQ(system->ParticleCount(), 5);
  system->Play();  // resumes: the cycle goes on where it was
  // The clock stands at the five frames run before the pause; the three paused frames add nothing
  // to it.
  EXPECT_NEAR(system->Time(), 0.5f, 1e-5);

  system->Stop();
  EXPECT_FALSE(system->IsPlaying());
  // At Stop the five particles are at most 0.5 s old and were born at different times. Another 0.7
  // s takes the oldest past its lifetime of 1 s but not the youngest, hence a count strictly
  // between 0 and 5. The ten frames after that outlast them all.
  Frames(7);
  EXPECT_GT(system->ParticleCount(), 0);  // nothing new, the old ones still alive
  EXPECT_LT(system->ParticleCount(), 5);
  Frames(10);
  EXPECT_EQ(system->ParticleCount(), 0);

  system->Play();
  Frames(5);
  EXPECT_EQ(system->ParticleCount(), 5);
  system->Clear();
  EXPECT_EQ(system->ParticleCount(), 0);
  EXPECT_TRUE(system->IsPlaying());  // clearing does not stop emission
  Frames(1);
  EXPECT_EQ(system->ParticleCount(), 1);
}

TEST_F(ParticleSystemTest, PlayOnAwakeAndSimulationSpeed) {
  ParticleSystem* idle = Make({{"playOnAwake", false}, {"emissionRate", 10}});
  ParticleSystem* fast = Make({{"simulationSpeed", 2}, {"emissionRate", 10}, {"startLifetime", 100}});
  Frames(5);
  EXPECT_FALSE(idle->IsPlaying());
  EXPECT_EQ(idle->ParticleCount(), 0);
  EXPECT_EQ(fast->ParticleCount(), 10);
  // Simulate applies simulationSpeed too: 1 s at double speed is 2 s of emission, so 20 particles
  // join the 10 made by the five frames.
  fast->Simulate(1);  // as frames of a whole second would, at twice the speed
  EXPECT_EQ(fast->ParticleCount(), 30);
}

TEST_F(ParticleSystemTest, HugeSpansCostNoMoreThanTheLifetimesAndKeepTheCycle) {
  const json fields = {{"duration", 1},
                       {"emissionRate", 10},
                       {"startLifetime", 2},
                       {"randomSeed", 7},
                       {"bursts", {{{"time", 0.5}, {"count", 5}}}}};
  ParticleSystem* stepped = Make(fields);
  ParticleSystem* leaped = Make(fields);
  for (int i = 0; i < 205; ++i) stepped->Simulate(0.05f);  // 10.25 s, every step taken
  leaped->Simulate(1e6f + 0.25f);                          // would be 20 million steps
  // Both clocks end a quarter into a cycle of 1 s; 1000000.25 is exact in a float, so the
  // remainder is not lost. Both should hold about 30 particles: 20 from the last 2 s of the rate
  // and 10 from the two bursts in that span. The count may differ by one because steps of another
  // size can put an emission on the other side of the end.
  EXPECT_NEAR(leaped->Time(), stepped->Time(), 1e-3);
  EXPECT_NEAR(leaped->ParticleCount(), stepped->ParticleCount(), 1);
  EXPECT_TRUE(leaped->IsPlaying());

  ParticleSystem* once = Make({{"duration", 1}, {"loop", false}, {"emissionRate", 10}, {"startLifetime", 2}});
  // Emission ends at 1 s and the last particle is dead by 3 s, so the rest of the span must leave
  // the system stopped and empty.
  once->Simulate(1e9f);
  EXPECT_FALSE(once->IsPlaying());
  EXPECT_EQ(once->ParticleCount(), 0);

  // Lifetimes as long as the span: the steps grow instead of multiplying.
  ParticleSystem* lasting =
      Make({{"duration", 0.001}, {"emissionRate", 10}, {"startLifetime", 1e9}, {"maxParticles", 100}});
  lasting->Simulate(1e9f);
  EXPECT_EQ(lasting->ParticleCount(), 100);

  // A frame of absurd speed over a tiny cycle: its cycles take no turn each.
  ParticleSystem* racing =
      Make({{"duration", 0.001}, {"emissionRate", 10}, {"simulationSpeed", 1e30}, {"maxParticles", 100}});
  // One frame here covers 1e29 s, or 1e32 cycles. Taking off one duration at a time would never
  // finish, since 0.001 vanishes in the rounding of a float that large.
  Frames(1);
  EXPECT_EQ(racing->ParticleCount(), 100);
  EXPECT_TRUE(racing->IsPlaying());

  // An infinite span has no place within a cycle (its remainder is not a number), so it is refused
  // with an exception.
  EXPECT_THROW(stepped->Simulate(std::numeric_limits<float>::infinity()), std::invalid_argument);
}

TEST_F(ParticleSystemTest, ChangesWhilePlayingTakeEffectSafely) {
  ParticleSystem* system = Make({{"emissionRate", 1e12}, {"maxParticles", 50}, {"startLifetime", 100}});
  Frames(1);  // an absurd rate is only ever the cap
  EXPECT_EQ(system->ParticleCount(), 50);
  Frames(5);
  ASSERT_NEAR(system->Time(), 0.6f, 1e-4);
  system->duration = 0.2f;  // the cycle is past its new end: the next frame starts the next one
  Frames(1);
  EXPECT_NEAR(system->Time(), 0.1f, 1e-4);
  system->loop = false;
  system->duration = 0.05f;
  // The clock, at 0.1 s, is already past the new end of 0.05 s and looping is off, so this frame
  // ends the cycle. The 50 particles, with lifetimes of 100 s, stay.
  Frames(1);
  EXPECT_EQ(system->ParticleCount(), 50);
  // With the cycle over, only living particles keep the system playing. Once they are cleared the
  // next frame must report it stopped; had emission still been running, this rate would have
  // filled the system again at once.
  system->Clear();
  Frames(1);
  EXPECT_FALSE(system->IsPlaying());
}

TEST_F(ParticleSystemTest, ASeedGivesTheSameParticlesEveryTime) {
  const json fields = {{"randomSeed", 1234},
                       {"startSpeed", {1, 3}},
                       {"startSize", {0.5, 1}},
                       {"startColor", {{1, 0, 0, 1}, {0, 0, 1, 1}}},
                       {"shape", {{"type", "sphere"}, {"radius", 2}}}};
  ParticleSystem* a = Make(fields);
  ParticleSystem* b = Make(fields);
  ParticleSystem* unseeded = Make({{"startSpeed", {1, 3}}, {"shape", {{"type", "sphere"}, {"radius", 2}}}});
  ParticleSystem* unseeded2 = Make({{"startSpeed", {1, 3}}, {"shape", {{"type", "sphere"}, {"radius", 2}}}});
  Frames(10);
  ASSERT_EQ(a->ParticleCount(), 10);
  ASSERT_EQ(b->ParticleCount(), 10);
  // The comparison is exact, without tolerance: equal seeds stepped through equal frames must draw
  // the same numbers in the same order and do the same arithmetic.
  for (int i = 0; i < 10; ++i) {
    const Particle &p = a->Particles()[i], &q = b->Particles()[i];
    EXPECT_EQ(p.position, q.position);
    EXPECT_EQ(p.velocity, q.velocity);
    EXPECT_EQ(p.size, q.size);
    EXPECT_EQ(p.color, q.color);
    // The farthest a particle can get is the sphere's radius of 2 plus 1 s at the top speed of 3,
    // whatever its direction.
    EXPECT_LE(p.position.Length(), 2 + 3 * 1.0f + 1e-3f);
    EXPECT_GE(p.size, 0.5f);
    EXPECT_LE(p.size, 1.0f);
  }
  // Systems without a seed draw different ones.
  EXPECT_NE(unseeded->Particles()[0].position, unseeded2->Particles()[0].position);
}

TEST_F(ParticleSystemTest, ConeParticlesStayWithinTheAngleAndDisc) {
  ParticleSystem* system = Make({{"emissionRate", 0},
                                 {"randomSeed", 7},
                                 {"startSpeed", 1},
                                 {"shape", {{"type", "cone"}, {"angle", 30}, {"radius", 0.5}}}});
  // No frame runs after this, so the loop sees positions and velocities exactly as emission set
  // them.
  system->Emit(200);
  for (const Particle& p : system->Particles()) {
    EXPECT_NEAR(p.velocity.Length(), 1, 1e-4);
    // The cone opens around +y and the speed is 1, so the y component is the cosine of the angle
    // to the axis. At 30 degrees or less it is at least about 0.866.
    EXPECT_GE(p.velocity.y, std::cos(30 * 3.14159265f / 180) - 1e-4);
    EXPECT_EQ(p.position.y, 0);
    EXPECT_LE(std::hypot(p.position.x, p.position.z), 0.5f + 1e-5f);
  }
}

TEST_F(ParticleSystemTest, CopiesTakeTheSettingsButNotTheParticles) {
  ParticleSystem* original = Make({{"emissionRate", 3},
                                   {"startLifetime", {1, 2}},
                                   {"maxParticles", 40},
                                   {"randomSeed", 99},
                                   {"simulationSpace", "world"},
                                   {"sizeOverLifetime", {{0, 1}, {1, 0}}},
                                   {"bursts", {{{"time", 0}, {"count", 4}}}}});
  // The burst is what gives the original its particles: a rate of 3 over 0.3 s comes to 0.9, not
  // yet one.
  Frames(3);
  ASSERT_GT(original->ParticleCount(), 0);
  auto copyObject = Instantiate(original->Object());
  auto* copy = copyObject->GetComponent<ParticleSystem>();
  ASSERT_NE(copy, nullptr);
  // The copy is already playing and has a burst at time 0, yet holds nothing: bursts fire when a
  // frame advances the clock, not on waking.
  EXPECT_EQ(copy->ParticleCount(), 0);
  EXPECT_EQ(copy->emissionRate, 3);
  EXPECT_EQ(copy->startLifetime.min, 1);
  EXPECT_EQ(copy->startLifetime.max, 2);
  EXPECT_EQ(copy->maxParticles, 40);
  EXPECT_EQ(copy->simulationSpace, ParticleSpace::World);
  EXPECT_EQ(copy->sizeOverLifetime.keys.size(), 2u);
  ASSERT_EQ(copy->bursts.size(), 1u);
  EXPECT_EQ(copy->bursts[0].count, 4);
  EXPECT_TRUE(copy->IsPlaying());  // played on waking, from the start of its cycle
  EXPECT_EQ(copy->Time(), 0);
}

TEST_F(ParticleSystemTest, BadFieldsNameTheFieldAndTemplatesWithThemBuildNothing) {
  struct Case {
    json fields;
    const char* message;
  };
  // Messages are matched as substrings, so some rows give just the field's name and others the
  // full wording. Values are not coerced: 1 is no boolean and 2.5 no whole number. An unknown name
  // is an error rather than ignored, which catches misspelt fields, and a burst of more than one
  // cycle has to state its interval.
  const Case cases[] = {
      {{{"emissionRate", "lots"}}, "ParticleSystem field \"emissionRate\": expected a number"},
      {{{"emissionRate", -1}}, "ParticleSystem field \"emissionRate\": expected a number of at least 0"},
      {{{"startSpeed", {3, 1}}}, "ParticleSystem field \"startSpeed\": expected [min, max] with min <= max"},
      {{{"startColor", {1, 0}}}, "ParticleSystem field \"startColor\""},
      {{{"maxParticles", 2.5}}, "ParticleSystem field \"maxParticles\": expected a whole number"},
      {{{"maxParticles", 2147483647}},
       "ParticleSystem field \"maxParticles\": expected a whole number from 0 to 1000000, not 2147483647"},
      {{{"bursts", {{{"count", 2}, {"cycles", 0}}}}},
       "ParticleSystem field \"bursts.cycles\": expected a whole number from 1 to 1000000, not 0"},
      {{{"loop", 1}}, "ParticleSystem field \"loop\": expected true or false"},
      {{{"duration", 0}}, "ParticleSystem field \"duration\": expected a number above 0"},
      {{{"shape", {{"type", "torus"}}}}, "ParticleSystem field \"shape.type\""},
      {{{"bursts", {{{"time", 0}}}}}, "ParticleSystem field \"bursts\""},
      {{{"bursts", {{{"count", 2}, {"cycles", 3}}}}},
       "ParticleSystem field \"bursts\": expected an \"interval\""},
      {{{"colorOverLifetime", {{2, {1, 1, 1}}}}},
       "ParticleSystem field \"colorOverLifetime\": expected ages"},
      {{{"sizeOverLifetime", {{0, "big"}}}}, "ParticleSystem field \"sizeOverLifetime\""},
      {{{"simulationSpace", "galaxy"}}, "ParticleSystem field \"simulationSpace\""},
      {{{"material", "NoSuchMaterial"}}, "ParticleSystem field \"material\""},
      {{{"texture", "Particles/Missing"}}, "ParticleSystem field \"texture\""},
      {{{"emisionRate", 5}}, "ParticleSystem has no field \"emisionRate\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields.dump());
    // Configure is called on a system that belongs to no object, so checking the fields must not
    // need one.
    ParticleSystem system;
    try {
      system.Configure(c.fields);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A template with such a field fails as a whole and leaves nothing in the scene.
  Template steam(
      "steam.prefabab",
      json{{"name", "Steam"},
           {"children",
            {{{"name", "Puffs"},
              {"components", {{{"type", "ParticleSystem"}, {"fields", {{"startSize", "huge"}}}}}}}}}});
  // The bad field sits in a child, so the count is compared with the one from before to show that
  // the parent was not left behind either. The template itself is built outside the try block: the
  // error has to come from Instantiate.
  size_t roots = World::Get().CurrentScene().Roots().size();
  try {
    Instantiate(steam);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("ParticleSystem field \"startSize\""), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(World::Get().CurrentScene().Roots().size(), roots);
}

TEST_F(ParticleSystemTest, BillboardsFaceTheCameraWithTheParticlesColourAndSize) {
  ParticleSystem* system = Make({{"emissionRate", 0},
                                 {"startSpeed", 0},
                                 {"startSize", 2},
                                 {"startColor", {1, 0.5, 0, 1}},
                                 {"shape", {{"type", "point"}}}},
                                {1, 2, 3});
  system->Emit(1);
  std::vector<BillboardVertex> vertices;
  ParticleRenderer::BuildBillboards(*system, {1, 0, 0}, {0, 1, 0}, {0, 0, -10}, true, vertices);
  ASSERT_EQ(vertices.size(), 4u);
  // Half the size, 1, on each side of the centre, starting at the lower left and going round
  // counterclockwise as x and y are drawn here. The green value below is 0.5 x 255 = 127.5 rounded
  // up to 128, not cut to 127.
  const float expected[4][2] = {{0, 1}, {2, 1}, {2, 3}, {0, 3}};  // corners around (1, 2)
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(vertices[k].x, expected[k][0]);
    EXPECT_FLOAT_EQ(vertices[k].y, expected[k][1]);
    EXPECT_FLOAT_EQ(vertices[k].z, 3);
    EXPECT_EQ(vertices[k].r, 255);
    EXPECT_EQ(vertices[k].g, 128);
    EXPECT_EQ(vertices[k].b, 0);
  }
  // Alpha blending needs the far particles first.
  system->Clear();
  // In world space each particle keeps the place where it was emitted. In local space all three
  // would move along with the object and end up at z = 3.
  system->simulationSpace = ParticleSpace::World;
  for (float z : {1, 5, 3}) {
    system->transform().SetPosition({0, 0, z});
    system->Emit(1);
  }
  // From z = -10 the particles are 11, 15 and 13 away, so the quads must come out as 5, 3, 1. The
  // vector still holds the first quad's vertices; expecting 12 and not 16 shows that the call
  // replaces its contents.
  ParticleRenderer::BuildBillboards(*system, {1, 0, 0}, {0, 1, 0}, {0, 0, -10}, true, vertices);
  ASSERT_EQ(vertices.size(), 12u);
  EXPECT_FLOAT_EQ(vertices[0].z, 5);
  EXPECT_FLOAT_EQ(vertices[4].z, 3);
  EXPECT_FLOAT_EQ(vertices[8].z, 1);
}

}  // namespace
