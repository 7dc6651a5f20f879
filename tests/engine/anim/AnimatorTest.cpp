// The animator on a small object tree: poses from curves (transform, property block, active
// flag), play modes, events once each in order across wraps and big steps, receivers that
// stop or destroy it, unresolved paths, scene-file fields and copies.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Instantiate.h"
#include "engine/Engine.h"
#include "engine/Player.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/render/Renderer.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

// Runs a function when it first wakes, as a script's component may.
class OnWaking : public Component {
 public:
  // May stay empty. A test sets it after AddComponent, so the object has to be inactive at that
  // point or the wake happens before there is anything to run.
  std::function<void()> run;

 protected:
  void OnWake() override {
    // Calling an empty std::function would throw std::bad_function_call.
    if (run) run();
  }
};

// Builds Train with the children Body, which has a renderer, and Wheel, which has a child Left.
// The animator sits on Train, so curve paths in the tests are relative to it. A receiver notes the
// name of each event in fired, which the tests compare with the expected order.
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    RegisterEngineComponents();
    train = SceneObject::Create("Train");
    auto body = SceneObject::Create("Body");
    body->transform().SetParent(&train->transform());
    auto* renderer = body->AddComponent<MeshRenderer>();
    paint = std::make_shared<Material>("AnimatorTestPaint", "Standard");
    paint->SetColor("_Color", {1, 1, 1, 1});
    renderer->sharedMaterials.push_back(paint);
    auto wheel = SceneObject::Create("Wheel");
    wheel->transform().SetParent(&train->transform());
    auto left = SceneObject::Create("Left");
    left->transform().SetParent(&wheel->transform());
    animator = train->AddComponent<Animator>();
    animator->AddEventReceiver([this](const AnimationEvent& e) { fired.push_back(e.functionName); });
  }
  void TearDown() override {
    // One test stops game time through this global, and a failed ASSERT there would skip its own
    // restore.
    World::Get().Reset();
    Time::timeScale = 1;
  }

  // A one-second clip with events at the start, a quarter, three quarters and the end.
  std::shared_ptr<AnimationClip> EventClip(WrapMode mode) {
    auto clip = std::make_shared<AnimationClip>("Events");
    clip->wrapMode = mode;
    // The clip has no curves to give it a length, so it is set by hand. The "end" event at 1.0
    // then falls exactly on the wrap.
    clip->SetLength(1);
    // Added out of time order on purpose: the tests expect start, a, b, end, so the order of
    // adding must not matter. Only the first pair spells out its type, and the others convert to
    // it.
    for (auto [time, name] : {std::pair{0.75f, "b"}, {0.0f, "start"}, {1.0f, "end"}, {0.25f, "a"}})
      clip->AddEvent({time, name, {}});
    return clip;
  }
  // Dereferences both lookups unchecked, so it may be called only while Body and its renderer
  // exist.
  Renderer& BodyRenderer() { return *train->transform().Find("Body")->Object().GetComponent<Renderer>(); }

  std::shared_ptr<SceneObject> train;
  std::shared_ptr<Material> paint;
  Animator* animator = nullptr;
  std::vector<std::string> fired;
};

TEST_F(AnimatorTest, CurvesPoseTheTreeAndTheMaterialGoesThroughThePropertyBlock) {
  auto clip = std::make_shared<AnimationClip>("Run");
  // An empty path means the animator's own object, and "Wheel/Left" goes down by child names. The
  // two steps of 0.25 s reach the middle of each line: x is 5, the angle 45, the scale 2 and green
  // 0.5.
  clip->SetCurve("", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 10));
  clip->SetCurve("", "localEulerAngles.y", AnimationCurve::Linear(0, 0, 1, 90));
  clip->SetCurve("Wheel/Left", "localScale.y", AnimationCurve::Linear(0, 1, 1, 3));
  clip->SetCurve("Body", "material._Color.g", AnimationCurve::Linear(0, 1, 1, 0));
  // The shared material never gets this property, so the value can only come from the property
  // block.
  clip->SetCurve("Body", "material._Glossiness", AnimationCurve::Constant(0, 1, 0.25f));
  // The stepped key holds 1 until the next key at 0.5 s instead of sloping towards 0. Wheel is
  // therefore still active after the first step and inactive after the second.
  clip->SetCurve("Wheel", "active", AnimationCurve({{0, 1, 0, AnimationCurve::kStepped}, {0.5f, 0, 0, 0}}));
  animator->AddClip(clip);
  animator->Play("Run");
  animator->Advance(0.25f);
  Transform& left = train->transform().Find("Wheel")->Find("Left")->Object().transform();
  EXPECT_TRUE(train->transform().Find("Wheel")->Object().ActiveSelf());
  animator->Advance(0.25f);

  EXPECT_NEAR(train->transform().LocalPosition().x, 5, 1e-4);
  EXPECT_NEAR(train->transform().LocalEulerAngles().y, 45, 1e-3);
  EXPECT_NEAR(left.LocalScale().y, 2, 1e-5);
  EXPECT_EQ(left.LocalScale().x, 1) << "channels without a curve keep their value";
  // Find still returns the child after it has been switched off.
  EXPECT_FALSE(train->transform().Find("Wheel")->Object().ActiveSelf());
  ASSERT_TRUE(BodyRenderer().HasPropertyBlock());
  const PropertyBlock block = BodyRenderer().GetPropertyBlock();
  const Color color = block.GetColor("_Color");
  EXPECT_EQ(color.r, 1) << "the other channels start from the shared material's colour";
  EXPECT_NEAR(color.g, 0.5f, 1e-5);
  EXPECT_EQ(color.a, 1);
  EXPECT_FLOAT_EQ(block.GetFloat("_Glossiness"), 0.25f);
  EXPECT_EQ(paint->GetColor("_Color"), (Color{1, 1, 1, 1})) << "the shared material is untouched";
  EXPECT_FALSE(paint->Values().FindFloat("_Glossiness"));
}

TEST_F(AnimatorTest, PlayModesEndHoldLoopAndTurn) {
  struct Case {
    WrapMode mode;
    float x;  // after 2.5 s of a 0 -> 10 line over 1 s
    bool playing;
  };
  // Two steps of 1.25 s make 2.5 s. Loop is then halfway through its third pass, at 5. PingPong
  // has gone forward and back and is halfway forward again, also at 5. Once and ClampForever both
  // stay at 10, but only Once counts as finished.
  const Case cases[] = {
      {WrapMode::Once, 10, false},
      {WrapMode::ClampForever, 10, true},
      {WrapMode::Loop, 5, true},
      {WrapMode::PingPong, 5, true},
  };
  for (const Case& c : cases) {
    auto clip = std::make_shared<AnimationClip>("Line");
    clip->SetCurve("", "localPosition.x", AnimationCurve::Linear(0, 0, 1, 10));
    clip->wrapMode = c.mode;
    // Each round adds a new clip under the same name. The results differ by mode only if it
    // replaces the one before.
    animator->AddClip(clip);
    animator->Play("Line");
    animator->Advance(1.25f);
    animator->Advance(1.25f);
    EXPECT_NEAR(train->transform().LocalPosition().x, c.x, 1e-4) << static_cast<int>(c.mode);
    EXPECT_EQ(animator->IsPlaying(), c.playing) << static_cast<int>(c.mode);
    EXPECT_EQ(animator->CurrentClipName(), c.playing ? "Line" : "");
  }
  // "Line" is now the PingPong clip from the last round.
  animator->Play("Line");
  animator->Advance(0.5f);
  animator->SetSpeed(0);
  animator->Advance(5);
  EXPECT_DOUBLE_EQ(animator->NormalizedTime(), 0.5) << "speed 0 pauses";
  animator->SetSpeed(2);
  animator->Advance(0.5f);
  // Play time counts on past the clip's length: 0.5 plus 0.5 s at speed 2 gives 1.5 on a
  // one-second clip.
  EXPECT_DOUBLE_EQ(animator->PlayTime(), 1.5);
  EXPECT_THROW(animator->SetSpeed(-1), std::invalid_argument);
  EXPECT_THROW(animator->Play("Nothing"), std::invalid_argument);
  // 1e30 times 1e300 is beyond the largest double, about 1.8e308. The call must throw and leave
  // the play time at 1.5.
  animator->GetClip("Line")->SetLength(1e30f);
  EXPECT_THROW(animator->SetNormalizedTime(1e300), std::invalid_argument) << "a play time past a double";
  EXPECT_DOUBLE_EQ(animator->PlayTime(), 1.5);
}

TEST_F(AnimatorTest, ACrossFadeBlendsFromTheCurrentValuesToTheNewClip) {
  auto high = std::make_shared<AnimationClip>("High");
  high->SetCurve("", "localPosition.x", AnimationCurve::Constant(0, 1, 10));
  high->SetCurve("Body", "material._Color.b", AnimationCurve::Constant(0, 1, 0));
  auto low = std::make_shared<AnimationClip>("Low");
  low->SetCurve("", "localPosition.x", AnimationCurve::Constant(0, 4, 0));
  low->SetCurve("Body", "material._Color.b", AnimationCurve::Constant(0, 4, 1));
  animator->AddClip(high);
  animator->AddClip(low);
  animator->Play("High");
  animator->Advance(0.5f);
  ASSERT_EQ(train->transform().LocalPosition().x, 10);
  // The fade lasts 2 s, so after 0.5 s the new clip weighs a quarter: x goes from 10 towards 0 and
  // reads 7.5, and blue goes from 0 towards 1 and reads 0.25. Low runs for 4 s, so it cannot end
  // during the fade.
  animator->CrossFade("Low", 2);
  animator->Advance(0.5f);
  EXPECT_NEAR(train->transform().LocalPosition().x, 7.5f, 1e-5);
  EXPECT_NEAR(BodyRenderer().GetPropertyBlock().GetColor("_Color").b, 0.25f, 1e-5);
  // This brings the fade to its full 2 s, and nothing of the old value may remain, hence the exact
  // comparison.
  animator->Advance(1.5f);
  EXPECT_EQ(train->transform().LocalPosition().x, 0);
  EXPECT_EQ(animator->CurrentClipName(), "Low");
  animator->CrossFade("High", 0);
  animator->Advance(0.1f);
  EXPECT_EQ(train->transform().LocalPosition().x, 10) << "no fade time: a plain play";
}

TEST_F(AnimatorTest, LoopEventsFireOncePerPassInTimeOrderAcrossWrapsAndBigSteps) {
  animator->AddClip(EventClip(WrapMode::Loop));
  animator->Play("Events");
  // The first step includes its starting moment, otherwise the event at 0 would never be called.
  animator->Advance(0.5f);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a"}));
  animator->Advance(0.5f);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a", "b", "end", "start"}))
      << "at the wrap the end of one pass and the start of the next";
  fired.clear();
  // The "start" at 1.0 was called by the step before, so this one begins with "a". A step leaves
  // out its starting moment and includes its end, which keeps an event on the border from being
  // called twice.
  animator->Advance(2.5f);  // 1.0 -> 3.5
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "end", "start", "a", "b", "end", "start", "a"}));
  fired.clear();
  // A sixteenth is exact in binary, so the eight steps add up to exactly 4.0 and reach the wrap.
  // Steps of 0.1 could miss it by rounding.
  for (int i = 0; i < 8; ++i) animator->Advance(1.0f / 16);  // 3.5 -> 4.0 in small steps
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "end", "start"}));
  fired.clear();
  animator->Advance(1e6f);  // a million wraps in one step: only the latest are called
  // Four events for each wrap that is kept, plus the "start" of the new pass, since the step lands
  // exactly on a wrap.
  EXPECT_EQ(fired.size(), 4u * Animator::kMaxWrapsPerStep + 1);
  EXPECT_EQ(fired.back(), "start");
  fired.clear();
  // Near 1e30 neighbouring doubles are far more than 1 apart, so single passes can't be told
  // apart. Only an upper limit on the calls is checked, and that the clip plays on.
  animator->SetSpeed(1e30f);  // wraps counted past where a double still tells them apart
  animator->Advance(1);
  EXPECT_LE(fired.size(), 4u * (Animator::kMaxWrapsPerStep + 1));
  EXPECT_TRUE(animator->IsPlaying());
}

TEST_F(AnimatorTest, PingPongEventsMeetTheTurnOnceAndComeBackInReverse) {
  animator->AddClip(EventClip(WrapMode::PingPong));
  animator->Play("Events");
  animator->Advance(2.25f);
  // The turn at 1 s calls "end" once and the turn at 2 s calls "start" once. The last "a" lies at
  // 2.25 s, exactly where the step ends.
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a", "b", "end", "b", "a", "start", "a"}));
}

TEST_F(AnimatorTest, AOnceClipCallsEveryEventOnceAndStops) {
  animator->AddClip(EventClip(WrapMode::Once));
  animator->Play("Events");
  animator->Advance(10);
  // A second long step shows that a finished clip calls nothing more.
  animator->Advance(10);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a", "b", "end"}));
  EXPECT_FALSE(animator->IsPlaying());
  fired.clear();
  animator->Play("Events");
  // Jumps over "start" and "a" without calling them. The next 0.5 s then covers "b" and "end".
  animator->SetNormalizedTime(0.5);
  animator->Advance(0.5f);
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "end"})) << "a jump skips the events it passes";
}

TEST_F(AnimatorTest, AReceiverThatStopsReplaysOrDestroysEndsTheStepsEvents) {
  animator->AddClip(EventClip(WrapMode::Loop));
  int stopper = animator->AddEventReceiver([this](const AnimationEvent& e) {
    if (e.functionName == "a") animator->Stop();
  });
  animator->Play("Events");
  // Five passes fit into this step, but the stop at "a" in the first one drops all later events.
  animator->Advance(5);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a"}));
  EXPECT_FALSE(animator->IsPlaying());
  animator->Advance(1);
  EXPECT_EQ(fired.size(), 2u);
  // Removed so that the next part runs with its own receiver alone.
  animator->RemoveEventReceiver(stopper);

  fired.clear();
  int replayer = animator->AddEventReceiver([this](const AnimationEvent& e) {
    if (e.functionName == "b") animator->Play("Events");
  });
  animator->Play("Events");
  // The step would run on to 0.8 s, but "b" at 0.75 s starts a new play. The remaining 0.05 s is
  // not carried over, and the new play's "start" waits for the next step.
  animator->Advance(0.8f);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a", "b"}));
  EXPECT_EQ(animator->PlayTime(), 0) << "the new play starts afresh";
  animator->RemoveEventReceiver(replayer);

  fired.clear();
  // A plain pointer is enough here, as the fixture's train keeps a share of the object while the
  // receiver destroys it.
  SceneObject* object = train.get();
  animator->AddEventReceiver([object](const AnimationEvent& e) {
    if (e.functionName == "a") SceneObject::DestroyImmediate(object);
  });
  animator->Play("Events");
  animator->Advance(5);
  EXPECT_EQ(fired, (std::vector<std::string>{"start", "a"}));
  EXPECT_TRUE(animator->IsDestroyed());
}

TEST_F(AnimatorTest, AComponentWokenByThePoseThatStopsOrReplaysTheAnimatorEndsTheStep) {
  // The clip switches on an object whose component, waking, changes the play mid-pose.
  auto clip = EventClip(WrapMode::Loop);
  // Wheel is inactive when the step begins, so applying this curve wakes its component while the
  // pose is still being written.
  clip->SetCurve("Wheel", "active", AnimationCurve::Constant(0, 1, 1));
  clip->SetCurve("Body", "localPosition.x", AnimationCurve::Constant(0, 1, 4));
  animator->AddClip(clip);
  auto other = std::make_shared<AnimationClip>("Other");
  other->SetLength(1);
  animator->AddClip(other);
  SceneObject& wheel = train->transform().Find("Wheel")->Object();
  for (const char* change : {"stop", "play"}) {
    SCOPED_TRACE(change);
    fired.clear();
    // Must come before AddComponent: on an active object the component would wake at once, before
    // run is set, and the pose would have nothing left to wake.
    wheel.SetActive(false);
    auto* waking = wheel.AddComponent<OnWaking>();
    waking->run = [this, change] {
      if (std::string(change) == "stop")
        animator->Stop();
      else
        animator->Play("Other");
    };
    animator->Play("Events");
    // This step would otherwise call "start" and "a", so an empty list shows that the pose is
    // applied and the play checked before any event is called.
    animator->Advance(0.5f);
    EXPECT_TRUE(wheel.ActiveSelf());
    EXPECT_TRUE(fired.empty()) << "the events of a play that ended are not called";
    EXPECT_EQ(animator->CurrentClipName(), std::string(change) == "stop" ? "" : "Other");
    // Without this the first round's component would wake again in the second and stop the
    // animator there too.
    World::Get().DestroyNow(waking);
  }
}

TEST_F(AnimatorTest, AReceiverThatDestroysTheComponentAloneEndsTheStepToo) {
  animator->AddClip(EventClip(WrapMode::Loop));
  // Train itself stays alive here. The animator has to notice its own end even though its object
  // is still there.
  animator->AddEventReceiver([this](const AnimationEvent&) { World::Get().DestroyNow(animator); });
  animator->Play("Events");
  animator->Advance(3);
  EXPECT_EQ(fired, std::vector<std::string>{"start"});
}

TEST_F(AnimatorTest, UnresolvedPathsWarnOnceAndTheRestPlays) {
  testsupport::LogCapture log;
  auto clip = std::make_shared<AnimationClip>("Lost");
  clip->SetCurve("Wheel/Right", "localScale.x", AnimationCurve::Linear(0, 1, 1, 2));
  // Wheel exists but has no renderer, which is a different failure from the missing object above
  // and has its own message.
  clip->SetCurve("Wheel", "material._Color.r", AnimationCurve::Linear(0, 1, 1, 2));
  clip->SetCurve("", "localPosition.z", AnimationCurve::Linear(0, 0, 1, 4));
  animator->AddClip(clip);
  // Three plays of the same clip, yet each message may appear only once.
  for (int i = 0; i < 3; ++i) {
    animator->Play("Lost");
    animator->Advance(0.5f);
  }
  EXPECT_NEAR(train->transform().LocalPosition().z, 2, 1e-5);
  EXPECT_EQ(log.Count("Animator on Train: clip Lost, path \"Wheel/Right\": no object at that path"), 1u);
  EXPECT_EQ(log.Count("Animator on Train: clip Lost, path \"Wheel\": no renderer for material._Color.r"), 1u);
  // Exactly these two lines, so the curve that does resolve logs nothing.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(AnimatorTest, SceneFieldsPlayOnStartInGameOrRealTimeAndCopiesTakeNoPlay) {
  // At 10 frames a second each Step is 0.1 s. The curve rises by 1 a second, so y equals the play
  // time: two steps at speed 2 give 0.4.
  Player player{Player::Settings{.fps = 10}};
  auto built = Scenes::Build(nlohmann::json::parse(R"({
    "name": "Sign",
    "components": [{ "type": "Animator", "fields": {
      "play": "Bob", "speed": 2,
      "clips": [{ "name": "Bob", "wrapMode": "Loop",
                  "curves": [{ "property": "localPosition.y", "tangents": "linear", "keys": [[0, 0], [4, 4]] }] }] } }]
  })"),
                             nullptr);
  auto* sign = built->GetComponent<Animator>();
  ASSERT_TRUE(sign);
  player.Step();
  player.Step();
  EXPECT_NEAR(built->transform().LocalPosition().y, 0.4f, 1e-4) << "two frames of 0.1 s at speed 2";
  Time::timeScale = 0;
  player.Step();
  EXPECT_NEAR(built->transform().LocalPosition().y, 0.4f, 1e-4) << "game time stands still";
  // One more step of 0.1 s at speed 2 adds 0.2, although the time scale is still 0.
  sign->unscaledTime = true;
  player.Step();
  EXPECT_NEAR(built->transform().LocalPosition().y, 0.6f, 1e-4) << "real time runs on";
  Time::timeScale = 1;

  // The fixture's animator has no start clip and plays only because of the call below. Its copy
  // must therefore take over the clip but not the running play.
  animator->AddClip(sign->GetClip("Bob"));
  animator->Play("Bob");
  auto copy = Instantiate(*train, nullptr, true);
  auto* copied = copy->GetComponent<Animator>();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->ClipNames(), std::vector<std::string>{"Bob"});
  EXPECT_FALSE(copied->IsPlaying());
  auto signCopy = Instantiate(*built, nullptr, true);
  // The copied sign keeps its "play" field and starts from it during this step, not from the state
  // of the original.
  player.Step();
  EXPECT_TRUE(signCopy->GetComponent<Animator>()->IsPlaying()) << "the copy plays its start clip itself";
  EXPECT_EQ(signCopy->GetComponent<Animator>()->Speed(), 2);

  // The start clip names no clip in the list, and this must fail while the object is built, not
  // later in play. Any exception derived from std::exception passes.
  EXPECT_THROW(Scenes::Build(nlohmann::json::parse(R"({"name": "X", "components": [{ "type": "Animator",
                 "fields": { "play": "Nope" } }]})"),
                             nullptr),
               std::exception);
}

}  // namespace
