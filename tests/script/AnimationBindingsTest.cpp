// The animation types as scripts use them: curves from keyframes, clips by hand and from
// JSON, an animator playing on a scene object with a Lua event receiver, and the errors.

#include <string>

#include "assets/AssetBindings.h"
#include "engine/Player.h"
#include "engine/World.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

namespace {

// Runs Lua snippets against the engine and asset bindings and compares one formatted string or
// error message with what the script should see. The world and the player are C++ objects: a
// script builds scene objects and animators, the test steps the player to let time pass, and a
// later script reads the state back through Lua globals. Each test begins and ends with an empty
// world, so no animator is carried over to the next.
class AnimationBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    BindEngine(lua);
    BindAssets(lua);
  }
  void TearDown() override {
    // The world is emptied before the base class tears down, while the Lua state still exists,
    // because an animator may hold a Lua function as its event receiver.
    engine::World::Get().Reset();
    LuaTest::TearDown();
  }

  // Ten frames a second makes each step 0.1 s, which the expected times and positions below rely
  // on.
  engine::Player player{engine::Player::Settings{.fps = 10}};
};

TEST_F(AnimationBindingsTest, CurvesAreMadeFromKeyframesAndEvaluated) {
  // The first two keys are 2 s apart, with an outgoing slope of 2 and an incoming slope of -1. At
  // 0.5 s, a quarter of the way, the Hermite terms are 0.140625*2*2 + 0.15625*1 + 0.046875*2 =
  // 0.8125; halfway they give 0.5 + 0.5 + 0.25 = 1.25. AddKey returns the zero-based index 2,
  // while the Lua list holds the same key at 3. The ease at 0.25 is 3*0.0625 - 2*0.015625 =
  // 0.15625.
  EXPECT_EQ(Run<std::string>(R"(
    local E = CS.Engine
    local curve = E.AnimationCurve({ E.Keyframe(0, 0, 0, 2), E.Keyframe(2, 1, -1, 0) })
    local added = curve:AddKey(3, 5)
    curve.postWrapMode = E.WrapMode.Loop
    local keys = curve.keys
    local ease = E.AnimationCurve.EaseInOut(0, 0, 1, 1):AsEase()
    return string.format('%g %g %d %d %g %g %g', curve:Evaluate(0.5), curve:Evaluate(1), added, curve.length,
      keys[3].value, E.AnimationCurve.Linear(0, 0, 4, 2):Evaluate(1), ease(0.25))
  )"),
            "0.8125 1.25 2 3 5 0.5 0.15625");
}

TEST_F(AnimationBindingsTest, AnAnimatorPlaysAClipAndCallsTheLuaReceiver) {
  Run(R"(
    local E = CS.Engine
    sign = E.SceneObject.Create('Sign')
    local clip = E.AnimationClip('Bob')
    clip:SetCurve('', 'localPosition.y', E.AnimationCurve.Linear(0, 0, 1, 2))
    clip:AddEvent(0.25, 'Quarter', 'q')
    clip:AddEvent(0.5, 'Half', 7)
    clip:AddEvent(1, 'End')
    animator = E.Animator.AddTo(sign)
    animator:AddClip(clip)
    animator:AddClip(E.AnimationClip.FromJson('{"name": "Spin", "curves": [{"property": "localEulerAngles.y", "keys": [[0, 0], [1, 90]]}]}'))
    heard = {}
    animator:OnEvent(function(name, arg) heard[#heard + 1] = name .. '=' .. tostring(arg) end)
    animator:Play('Bob')
  )");
  // Six steps of 0.1 s bring the clip to 0.6 s: past the events at 0.25 and 0.5, but not the one
  // at 1.
  for (int i = 0; i < 6; ++i) player.Step();
  // The line from 0 to 2 over 1 s gives 1.2 at 0.6 s. The 0.25 event falls between two frames and
  // still fires, once. The integer argument 7 reaches the receiver as a float, hence "7.0". Spin
  // is listed but never played.
  EXPECT_EQ(Run<std::string>(R"(
    return string.format('%s|%g|%s|%g|%s|%s', table.concat(heard, ','), sign.transform.localPosition.y,
      animator.clipName, animator.normalizedTime, tostring(animator.isPlaying), table.concat(animator.clipNames, ','))
  )"),
            "Quarter=q,Half=7.0|1.2|Bob|0.6|true|Bob,Spin");
  // Six more steps reach 1.2 s, beyond the clip's end at 1 s. The event placed exactly at the end
  // still fires, with nil as it was given no argument, the earlier ones do not repeat, and the
  // animator stops by itself.
  for (int i = 0; i < 6; ++i) player.Step();
  EXPECT_EQ(
      Run<std::string>("return table.concat(heard, ',') .. '|' .. tostring(animator.isPlaying) .. '|' .. "
                       "tostring(CS.Engine.Animator.Of(sign).clipName == '')"),
      "Quarter=q,Half=7.0,End=nil|false|true");
}

// The messages name what the script got wrong, such as the object A, the clip "Nope" or the
// property "scale.x", so the expected texts have to change along with the wording in the bindings.
TEST_F(AnimationBindingsTest, MistakesRaiseClearErrors) {
  Run("animator = CS.Engine.Animator.AddTo(CS.Engine.SceneObject.Create('A'))");
  EXPECT_NE(ErrorOf("animator:Play('Nope')").find("the animator of A has no clip named \"Nope\""),
            std::string::npos);
  EXPECT_NE(ErrorOf("animator:OnEvent(nil)").find("Animator.OnEvent needs a function(name, arg)"),
            std::string::npos);
  EXPECT_NE(ErrorOf("animator.speed = -1").find("speed must be a finite number, 0 or more"),
            std::string::npos);
  EXPECT_NE(ErrorOf("CS.Engine.AnimationClip.FromJson('{\"name\": \"B\"}')")
                .find("animation clip B: \"curves\" must be a list"),
            std::string::npos);
  EXPECT_NE(ErrorOf("CS.Engine.AnimationClip('C'):SetCurve('', 'scale.x', CS.Engine.AnimationCurve())")
                .find("unknown property \"scale.x\""),
            std::string::npos);
  // A new curve has no keys, so even index 0 is out of range and must raise an error.
  EXPECT_NE(ErrorOf("CS.Engine.AnimationCurve():RemoveKey(0)").find("no keyframe 0"), std::string::npos);
}

TEST_F(AnimationBindingsTest, GetComponentFindsAnAnimatorByKind) {
  // The kind may be given as a name or as the type itself, and both must yield a value equal to
  // the one AddTo returned. Asking for the base kind Component still gives an Animator: the
  // pattern keeps only the leading letters, digits and dots of tostring, which is the type name.
  EXPECT_TRUE(Run<bool>(R"(
    local E = CS.Engine
    local o = E.SceneObject.Create('Sign')
    local animator = E.Animator.AddTo(o)
    return o:GetComponent('Animator') == animator and o:GetComponent(E.Animator) == animator and
      tostring(o:GetComponent('Component')):match('^[%w.]+') == 'Engine.Animator'
  )"));
}

}  // namespace
