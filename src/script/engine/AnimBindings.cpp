// Script bindings of the animation curves, clips and the animator.

#include <stdexcept>
#include <string>

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "engine/anim/Animator.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

using engine::AnimationClip;
using engine::AnimationCurve;
using engine::AnimationEvent;
using engine::Animator;
using engine::Keyframe;
using engine::SceneObject;
using engine::WrapMode;

namespace {

// Checks a script's signed index before it becomes a size_t, where -1 would turn into a huge
// positive number. Only the lower bound is tested here; an index past the last key goes on to the
// curve's own method.
size_t Index(int index) {
  if (index < 0) throw std::out_of_range("no keyframe " + std::to_string(index));
  return static_cast<size_t>(index);
}

// The event's argument as a Lua value in L's state (empty: nil).
luabind::Ref ArgumentOf(lua_State* L, const AnimationEvent& event) {
  if (const auto* text = std::get_if<std::string>(&event.argument))
    luabind::Stack<std::string>::Push(L, *text);
  else if (const auto* number = std::get_if<double>(&event.argument))
    lua_pushnumber(L, *number);
  else
    return {};
  // The Ref is made from the value on top of the stack, and the pop then removes the one value
  // pushed above, so the stack height ends as it began. The nil case has returned earlier, with
  // nothing pushed.
  luabind::Ref ref(L, -1);
  lua_pop(L, 1);
  return ref;
}

void BindCurves(luabind::State& lua) {
  lua.Class<Keyframe>("Engine.Keyframe")
      .Factory([](float time, float value, std::optional<float> in, std::optional<float> out) {
        // A missing out tangent follows the in tangent, and a missing in tangent is 0. So (1, 2)
        // gives tangents 0 and 0, (1, 2, 3) gives 3 and 3, and (1, 2, 3, 4) gives 3 and 4.
        return std::make_shared<Keyframe>(
            Keyframe{time, value, in.value_or(0), out.value_or(in.value_or(0))});
      })
      .Factory([] { return std::make_shared<Keyframe>(); })
      .Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inTangent", &Keyframe::inTangent)
      .Field("outTangent", &Keyframe::outTangent);

  lua.Enum<WrapMode>("Engine.WrapMode")
      .Value("Once", WrapMode::Once)
      .Value("Loop", WrapMode::Loop)
      .Value("PingPong", WrapMode::PingPong)
      .Value("ClampForever", WrapMode::ClampForever);

  // The calls that take a key index pass it through Index first, so a negative one throws before
  // the curve is touched. `keys` is returned by value: a script that changes an entry of that list
  // must hand it back through MoveKey for the curve to change. `length` here is the number of
  // keys, unlike a clip's `length`, which is a time in seconds.
  lua.Class<AnimationCurve>("Engine.AnimationCurve")
      .Factory([](std::vector<Keyframe> keys) { return std::make_shared<AnimationCurve>(std::move(keys)); })
      .Factory([] { return std::make_shared<AnimationCurve>(); })
      .StaticMethod("Linear", &AnimationCurve::Linear)
      .StaticMethod("EaseInOut", &AnimationCurve::EaseInOut)
      .StaticMethod("Constant", &AnimationCurve::Constant)
      .Method("Evaluate", [](const AnimationCurve& c, float t) { return c.Evaluate(t); })
      .Method("AddKey", [](AnimationCurve& c, Keyframe key) { return c.AddKey(key); })
      .Method("AddKey", [](AnimationCurve& c, float time, float value) { return c.AddKey(time, value); })
      .Method("MoveKey",
              [](AnimationCurve& c, int index, Keyframe key) { return c.MoveKey(Index(index), key); })
      .Method("RemoveKey", [](AnimationCurve& c, int index) { c.RemoveKey(Index(index)); })
      .Method("SmoothTangents", [](AnimationCurve& c, int index) { c.SmoothTangents(Index(index)); })
      .Method("SmoothTangents", [](AnimationCurve& c) { c.SmoothTangents(); })
      // A copy of the curve as an easing function, for a tween's SetEase.
      .Method("AsEase", [](const AnimationCurve& c) { return std::function<float(float)>(c); })
      .Property("keys", [](const AnimationCurve& c) { return c.Keys(); })
      .Property("length", [](const AnimationCurve& c) { return static_cast<int>(c.KeyCount()); })
      .Field("preWrapMode", &AnimationCurve::preWrapMode)
      .Field("postWrapMode", &AnimationCurve::postWrapMode);
}

void BindClips(luabind::State& lua) {
  // A clip comes from a name, from JSON text or from a path. The three AddEvent forms differ only
  // in what they store as the event's argument: nothing, a string or a double. ArgumentOf reads
  // that back when the event fires, so AddEvent(0.5, "Step", 3) reaches an OnEvent function as
  // "Step" and the number 3.
  lua.Class<AnimationClip>("Engine.AnimationClip")
      .Factory([](std::string name) { return std::make_shared<AnimationClip>(std::move(name)); })
      .StaticMethod("FromJson", [](std::string text) { return AnimationClip::Parse(text); })
      .StaticMethod("Load", [](std::string path) { return AnimationClip::Load(path); })
      .Property("name", [](const AnimationClip& c) { return c.Name(); })
      .Property(
          "length", [](const AnimationClip& c) { return c.Length(); },
          [](AnimationClip& c, float seconds) { c.SetLength(seconds); })
      .Field("wrapMode", &AnimationClip::wrapMode)
      .Method("SetCurve",
              [](AnimationClip& c, std::string path, std::string property, const AnimationCurve& curve) {
                c.SetCurve(std::move(path), std::move(property), curve);
              })
      .Method("AddEvent",
              [](AnimationClip& c, float time, std::string name) {
                c.AddEvent({time, std::move(name), {}});
              })
      .Method("AddEvent",
              [](AnimationClip& c, float time, std::string name, std::string text) {
                c.AddEvent({time, std::move(name), std::move(text)});
              })
      .Method("AddEvent", [](AnimationClip& c, float time, std::string name, double number) {
        c.AddEvent({time, std::move(name), number});
      });
}

void BindAnimator(luabind::State& lua) {
  // There is no factory, so a script creates an animator with AddTo, which adds the component to a
  // scene object and returns it through HandleOf.
  lua.Class<Animator>("Engine.Animator")
      .Base<engine::Component>()
      .StaticMethod("AddTo", [](SceneObject& o) { return HandleOf(o.AddComponent<Animator>()); })
      .Method("AddClip", [](Animator& a, std::shared_ptr<AnimationClip> clip) { a.AddClip(std::move(clip)); })
      .Method("GetClip", &Animator::GetClip)
      .Method("Play", &Animator::Play)
      .Method("CrossFade", &Animator::CrossFade)
      .Method("Stop", &Animator::Stop)
      .Method("Sample", &Animator::Sample)
      .Method("OnEvent",
              [](Animator& a, luabind::Ref function) {
                using Call = std::function<void(std::string, luabind::Ref)>;
                // Testing the argument here makes a wrong one fail at the OnEvent call, where the
                // script can see its mistake, and not later when an event fires.
                if (function.IsNil() || !function.Is<Call>())
                  throw std::invalid_argument("Animator.OnEvent needs a function(name, arg)");
                // Both forms of the function are captured: `call` is what C++ invokes, and
                // `function` supplies the Lua state in which ArgumentOf builds the argument. When
                // State() gives null there is nowhere to run the script, and the event is skipped.
                // The value returned by AddEventReceiver goes back to the script, which passes it
                // to RemoveOnEvent to end the subscription.
                return a.AddEventReceiver([function, call = function.As<Call>()](const AnimationEvent& e) {
                  if (lua_State* L = function.State()) call(e.functionName, ArgumentOf(L, e));
                });
              })
      .Method("RemoveOnEvent", &Animator::RemoveEventReceiver)
      .Property("clipNames", &Animator::ClipNames)
      .Property("isPlaying", &Animator::IsPlaying)
      .Property("clipName", [](const Animator& a) { return a.CurrentClipName(); })
      .Property("time", &Animator::PlayTime)
      .Property("speed", &Animator::Speed, &Animator::SetSpeed)
      .Field("unscaledTime", &Animator::unscaledTime)
      .Property("normalizedTime", &Animator::NormalizedTime, &Animator::SetNormalizedTime);
}

}  // namespace

namespace engine_bindings {

// The order follows the types' use of one another: a clip's SetCurve takes a curve, and an
// animator's AddClip takes a clip.
void BindAnim(luabind::State& lua) {
  BindCurves(lua);
  BindClips(lua);
  BindAnimator(lua);
}

}  // namespace engine_bindings
