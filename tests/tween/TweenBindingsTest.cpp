// The script API: Lua getters and setters of each value kind, eases from Lua, sequences with
// Lua callbacks, the controller and the shortcuts on transforms, materials and audio sources.

#include "TweenFixture.h"
#include "engine/Handles.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"
#include "tween/Controller.h"
#include "tween/TweenBindings.h"

namespace {

class TweenBindingsTest : public testsupport::LuaFixture<tweentest::TweenFixture> {
 protected:
  // gtest constructs the fixture anew for each test, so both script APIs are bound again to that
  // test's own Lua state.
  TweenBindingsTest() {
    BindEngine(lua);
    BindTween(lua);
  }
  void TearDown() override {
    // The base class tears down first, while the world's objects still exist; only then is the
    // global world emptied for the next test.
    LuaFixture::TearDown();
    engine::World::Get().Reset();
  }
  // The material as the global "mat", and a new audio source on the object as "src".
  engine::AudioSource* ShareWithLua(const std::shared_ptr<engine::Material>& material,
                                    engine::SceneObject& object) {
    // The returned pointer keeps nothing alive, so a caller that reads the source must hold on to
    // the object.
    auto* source = object.AddComponent<engine::AudioSource>();
    // Lua can hold a share of the material through this global, so a test that wants the material
    // destroyed has to clear it and collect garbage first.
    lua.Globals().Set("mat", material);
    lua.Globals().Set("src", engine::HandleOf(source));
    return source;
  }
};

// One tween each for a number, a Vector2, a Vector3 and a Color, with the linear ease given both
// by name and as an enum value.
TEST_F(TweenBindingsTest, LuaGettersAndSettersOfEveryKind) {
  Run(R"(
    state = { n = 0, v2 = CS.Engine.Vector2(0, 0), v3 = CS.Engine.Vector3(1, 1, 1), c = CS.Engine.Color(1, 1, 1) }
    local T = CS.Tween.Tweens
    T.To(function() return state.n end, function(v) state.n = v end, 10, 1):SetEase("Linear")
    T.To(function() return state.v2 end, function(v) state.v2 = v end, CS.Engine.Vector2(4, 8), 1):SetEase(CS.Tween.Ease.Linear)
    T.To(function() return state.v3 end, function(v) state.v3 = v end, CS.Engine.Vector3(5, 1, 1), 1):SetEase("Linear")
    T.To(function() return state.c end, function(v) state.c = v end, CS.Engine.Color(0, 0, 0, 0), 1):SetEase("Linear")
  )");
  // A quarter of the way: n is 10 * 0.25 = 2.5, v2.y is 8 * 0.25 = 2, v3.x is 1 + 4 * 0.25 = 2,
  // and alpha falls from 1 to 0.75.
  Step(0.25f);
  EXPECT_DOUBLE_EQ(Eval<double>("state.n"), 2.5);
  EXPECT_DOUBLE_EQ(Eval<double>("state.v2.y"), 2);
  EXPECT_DOUBLE_EQ(Eval<double>("state.v3.x"), 2);
  EXPECT_DOUBLE_EQ(Eval<double>("state.c.a"), 0.75);
}

// The ease is a Lua function that returns its argument, so it acts as a linear one and the
// expected values can be worked out by hand.
TEST_F(TweenBindingsTest, ChainedSettingsLoopsAndCallbacks) {
  Run(R"(
    log = {}
    x = 0
    t = CS.Tween.Tweens.To(function() return x end, function(v) x = v end, 4, 0.5)
      :SetEase(function(s) return s end)
      :SetLoops(2, "Yoyo")
      :SetId("coin")
      :OnLoop(function() log[#log + 1] = "loop" end)
      :OnComplete(function() log[#log + 1] = "done" end)
      :From(0)
  )");
  // After 0.75 s the first 0.5 s pass has reached 4 and the yoyo is halfway back, so x is 2 and
  // the tween still plays.
  Step(0.25f, 3);
  EXPECT_DOUBLE_EQ(Eval<double>("x"), 2);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.playingCount"), 1);
  EXPECT_EQ(Eval<int>("#CS.Tween.Controller.TweensById('coin')"), 1);
  Step(0.25f);
  // At 1 s the second pass ends. The loop callback runs for the last pass too, and before the
  // completion callback; a completed tween also counts as killed.
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "loop,loop,done");
  EXPECT_TRUE(Eval<bool>("t.isComplete and t.isKilled"));
}

TEST_F(TweenBindingsTest, KeyframeEasesAndTheirErrors) {
  Run(R"(
    y = 0
    CS.Tween.Tweens.To(function() return y end, function(v) y = v end, 10, 1):SetEaseKeyframes({0, 0.5, 1}, {0, 1, 1})
  )");
  // A quarter of the time lies halfway between the keys at 0 and 0.5, whose values are 0 and 1, so
  // the ease gives 0.5 and y is 5.
  Step(0.25f);
  EXPECT_DOUBLE_EQ(Eval<double>("y"), 5);
  EXPECT_NE(ErrorOf("CS.Tween.Tweens.To(function() return 0 end, function() end, 1, 1):SetEaseKeyframes({1, "
                    "0}, {0, 1})")
                .find("keyframe times must rise"),
            std::string::npos);
  // A negative duration is refused by To itself, before any setting is chained on.
  EXPECT_NE(ErrorOf("CS.Tween.Tweens.To(function() return 0 end, function() end, 1, -1)")
                .find("must not be negative"),
            std::string::npos);
}

// The callback kills every tween, including the sequence that is running it, so the controller has
// to cope with losing a sequence in the middle of its own update.
TEST_F(TweenBindingsTest, SequenceWithLuaCallbacksThatKill) {
  Run(R"(
    log = {}
    a, b = 0, 0
    local T = CS.Tween.Tweens
    local s = T.Sequence()
    s:Append(T.To(function() return a end, function(v) a = v end, 1, 0.5))
     :AppendCallback(function() log[#log + 1] = "half"; CS.Tween.Controller.KillAll() end)
     :Append(T.To(function() return b end, function(v) b = v end, 1, 0.5))
     :OnKill(function() log[#log + 1] = "killed" end)
  )");
  // The first tween ends at 0.5 s and the callback follows. The rest of the 1 s shows that the
  // second tween never starts, so b stays 0, and that the kill is reported just once.
  Step(0.25f, 4);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ',')"), "half,killed");
  EXPECT_DOUBLE_EQ(Eval<double>("b"), 0);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.activeCount"), 0);
}

// The step callback raises an error on purpose. It must reach the error handler as a message,
// while z still arrives at 1 after two frames of 0.25 s.
TEST_F(TweenBindingsTest, ScriptErrorsInCallbacksDoNotStopTheTween) {
  std::string reported;
  lua.SetErrorHandler([&](const std::string& m) { reported = m; });
  Run(R"(
    z = 0
    CS.Tween.Tweens.To(function() return z end, function(v) z = v end, 1, 0.5):SetEase("Linear")
      :OnStep(function() error("boom") end)
  )");
  Step(0.25f, 2);
  EXPECT_NE(reported.find("boom"), std::string::npos);
  EXPECT_DOUBLE_EQ(Eval<double>("z"), 1);
}

TEST_F(TweenBindingsTest, TimeScaleAndUnscaledFromScripts) {
  Run(R"(
    p, q = 0, 0
    CS.Tween.Tweens.To(function() return p end, function(v) p = v end, 1, 1):SetEase("Linear")
    CS.Tween.Tweens.To(function() return q end, function(v) q = v end, 1, 1):SetEase("Linear"):SetUnscaled(true)
    CS.Tween.Controller.timeScale = 0.5
  )");
  // The scaled clock stands still and the unscaled one moves by 0.5 s, so only q advances. The
  // controller's own time scale applies to unscaled tweens as well: 0.5 * 0.5 = 0.25. The fixture
  // sets that scale back to 1 afterwards.
  tween::Controller::Instance().Advance(0, 0.5f);
  EXPECT_DOUBLE_EQ(Eval<double>("p"), 0);
  EXPECT_DOUBLE_EQ(Eval<double>("q"), 0.25);
}

TEST_F(TweenBindingsTest, TransformShortcutsAndLookUpByTarget) {
  Run(R"(
    obj = CS.Engine.SceneObject.Create("train")
    local tr = obj.transform
    tr:TweenMove(CS.Engine.Vector3(4, 0, 0), 1):SetEase("Linear")
    tr:TweenScale(2, 1):SetEase("Linear")
    tr:TweenPath({CS.Engine.Vector3(0, 4, 0)}, 1, "CatmullRom", 0.1)
  )");
  EXPECT_EQ(Eval<int>("#CS.Tween.Controller.TweensByTarget(obj.transform)"), 3)
      << "any Lua value that carries the transform finds its tweens";
  // Halfway through the second the scale is between 1 and 2, at 1.5. All three tweens are still
  // unfinished, so KillTarget finds and counts 3.
  Step(0.5f);
  EXPECT_DOUBLE_EQ(Eval<double>("obj.transform.localScale.x"), 1.5);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.KillTarget(obj.transform)"), 3);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.playingCount"), 0);
}

// One round lasts 0.25 + 0.25 + 0.5 = 1 s and ends with the callback that counts it. The step
// length of 0.25 is exact in binary, so frames land right on the borders between the parts.
TEST_F(TweenBindingsTest, ShortcutTweensPlacedInAnEndlessSequence) {
  Run(R"(
    icon = CS.Engine.SceneObject.Create("icon").transform
    pulses = 0
    local T = CS.Tween.Tweens
    pulse = T.Sequence()
    pulse:Append(icon:TweenScale(2, 0.25):SetEase("Linear"))
         :Append(icon:TweenScale(1, 0.25):SetEase("Linear"))
         :AppendInterval(0.5)
         :AppendCallback(function() pulses = pulses + 1 end)
         :SetLoops(-1, "Restart")
  )");
  Step(0.25f);
  EXPECT_DOUBLE_EQ(Eval<double>("icon.localScale.x"), 2);
  Step(0.25f);
  EXPECT_DOUBLE_EQ(Eval<double>("icon.localScale.x"), 1);
  // Six more frames bring the total to 2 s, the end of the second round, so the callback has run
  // twice.
  Step(0.25f, 6);
  EXPECT_EQ(Eval<int>("pulses"), 2);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.playingCount"), 1) << "the sequence; its tweens are its own";
}

// Start values are set here, not in the script, because each shortcut reads the current value as
// its start and is given only the end.
TEST_F(TweenBindingsTest, MaterialAndAudioSourceShortcutsReachHalfwayAndTheEnd) {
  auto material = std::make_shared<engine::Material>("steam", "Standard");
  material->SetColor("_Color", {1, 1, 1, 1});
  material->SetFloat("_Level", 2);
  material->SetColor("_Tint", {1, 0, 0, 0});
  auto object = engine::SceneObject::Create("horn");
  engine::AudioSource* source = ShareWithLua(material, *object);
  Run(R"(
    mat:TweenColor("_Color", CS.Engine.Color(0, 0.5, 1, 1), 1):SetEase("Linear")
    mat:TweenFloat("_Level", 4, 1):SetEase("Linear")
    mat:TweenFade("_Tint", 1, 1):SetEase("Linear")
    src:TweenVolume(0, 1):SetEase("Linear")
  )");
  EXPECT_EQ(Eval<int>("#CS.Tween.Controller.TweensByTarget(mat)"), 3);
  EXPECT_EQ(Eval<int>("#CS.Tween.Controller.TweensByTarget(src)"), 1);
  // Halfway: red goes 1 to 0.5, green 1 to 0.75 on its way to 0.5, the level 2 to 3, the tint's
  // alpha 0 to 0.5 and the volume 1 to 0.5.
  Step(0.5f);
  EXPECT_FLOAT_EQ(material->GetColor("_Color").r, 0.5f);
  EXPECT_FLOAT_EQ(material->GetColor("_Color").g, 0.75f);
  EXPECT_FLOAT_EQ(material->GetFloat("_Level"), 3);
  EXPECT_FLOAT_EQ(material->GetColor("_Tint").a, 0.5f);
  EXPECT_FLOAT_EQ(material->GetColor("_Tint").r, 1) << "a fade leaves the colour be";
  EXPECT_FLOAT_EQ(source->volume, 0.5f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(material->GetColor("_Color").b, 1);
  EXPECT_FLOAT_EQ(material->GetFloat("_Level"), 4);
  EXPECT_FLOAT_EQ(material->GetColor("_Tint").a, 1);
  EXPECT_FLOAT_EQ(source->volume, 0);
  // Finished tweens leave the controller by themselves, so the counts below start from zero.
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.activeCount"), 0);

  Run(R"(
    mat:TweenFloat("_Level", 0, 1)
    mat:TweenColor("_Color", CS.Engine.Color(0, 0, 0, 0), 1)
    src:TweenVolume(1, 1)
  )");
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.KillTarget(mat)"), 2);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.playingCount"), 1) << "the volume tween has another target";
}

// The tweens last 2 s but only four frames of 0.25 s are run, so none can complete; both kills
// must come from the loss of the targets.
TEST_F(TweenBindingsTest, ShortcutsDieWithWhatTheyAnimate) {
  engine::Player player{engine::Player::Settings{4}};  // 0.25 s frames
  auto material = std::make_shared<engine::Material>("smoke", "Standard");
  auto object = engine::SceneObject::Create("horn");
  ShareWithLua(material, *object);
  // The script drops its own references and collects them, which leaves the C++ variables as the
  // holders that decide when the targets go.
  Run(R"(
    kills = 0
    mat:TweenFloat("_Level", 4, 2):OnKill(function() kills = kills + 1 end)
    src:TweenVolume(0, 2):OnKill(function() kills = kills + 1 end)
    mat = nil src = nil
    collectgarbage()
  )");
  player.Step();
  player.Step();
  // The default ease is in use here, so the test asks only that the level has moved, not for an
  // exact value.
  EXPECT_GT(material->GetFloat("_Level"), 0);
  material.reset();  // the last holder lets the material go mid-tween
  engine::SceneObject::Destroy(object.get());
  object.reset();
  player.Step();
  player.Step();
  // Each kill callback ran once, and the count below shows that no tween is left behind for a
  // target that is gone.
  EXPECT_EQ(Eval<int>("kills"), 2);
  EXPECT_EQ(tween::Controller::Instance().ActiveCount(), 0);
}

}  // namespace
