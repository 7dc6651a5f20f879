/*
 * Puts the tween library within reach of Lua scripts. BindTween registers the enums, then the
 * Tween class, then the value, path and sequence classes that name it as their base, then the
 * factories, the controller's calls and the shortcuts on engine classes. AddTweenMembers is run
 * again for each tween class, with that class as T, so a chained setting hands back the kind of
 * tween it was called on. Factories and shortcuts pass their result through Started, which sees to
 * it that a runner exists to advance the tween. Controller calls forward to the one shared
 * instance.
 */
#include "tween/TweenBindings.h"

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Material.h"
#include "luabind/State.h"
#include "tween/Shortcuts.h"
#include "tween/TweenRunner.h"
#include "tween/Tweens.h"

using engine::AudioSource;
using engine::Color;
using engine::Material;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace tween {
namespace {

// What a script names as a tween's target: a host object (the object itself, whichever Lua
// value carries it) or any other Lua value by identity.
struct TargetKey {
  // An address to compare, not a reference: it keeps nothing alive.
  const void* key = nullptr;
};

}  // namespace
}  // namespace tween

// Lets bound functions take a TargetKey as an argument. SetTarget, KillTarget and TweensByTarget
// all read their argument through this one conversion, so the same object gives the same key when
// it is set and when it is looked up.
template <>
struct luabind::Stack<tween::TargetKey> {
  // Anything but nil or a missing argument passes, whatever its Lua type.
  static bool Is(lua_State* L, int i) { return !lua_isnoneornil(L, i); }
  static tween::TargetKey Get(lua_State* L, int i) {
    // Get checks for itself as well, so nil raises an error that names the argument's position and
    // does not turn into a null key.
    if (lua_isnoneornil(L, i)) throw ArgumentError(i, "target");
    // This has to come before lua_topointer, which for a userdata gives the address of the Lua
    // value. Two Lua values that carry the same host object would then get different keys; the
    // boxed pointer is the same for both.
    if (const Box* box = ToBox(L, i)) return {box->ptr};
    return {lua_topointer(L, i)};
  }
};

namespace tween {
namespace {

// shared_from_this is inherited from Tween and yields a shared_ptr<Tween>, so the cast restores
// the type the caller knows. The result shares ownership with the pointers already held. The tween
// must already be owned by a shared_ptr, otherwise shared_from_this throws std::bad_weak_ptr.
template <class T>
std::shared_ptr<T> Self(T& t) {
  return std::static_pointer_cast<T>(t.shared_from_this());
}

// The members every kind of tween shares; chained settings return the tween itself.
template <class T>
void AddTweenMembers(luabind::ClassBuilder<T>& c) {
  using Fn = std::function<void()>;
  // Each chained setting uses the comma operator: the setter runs first, its C++ reference is
  // dropped, and Self(t) becomes the result. If the setter throws, as SetDelay does for a negative
  // time, nothing is returned and the chain ends there. The controls further down, Pause to Kill,
  // return nothing and so end a chain.
  c.Method("SetDelay", [](T& t, float s) { return t.SetDelay(s), Self(t); })
      .Method("SetLoops", [](T& t, int n) { return t.SetLoops(n), Self(t); })
      .Method("SetLoops", [](T& t, int n, LoopType type) { return t.SetLoops(n, type), Self(t); })
      .Method("SetEase", [](T& t, Ease e) { return t.SetEase(e), Self(t); })
      .Method("SetEase", [](T& t, std::function<float(float)> f) { return t.SetEase(std::move(f)), Self(t); })
      .Method("SetEaseKeyframes",
              [](T& t, std::vector<float> times, std::vector<float> values) {
                // The curve is built before SetEase runs, so if KeyframeCurve throws, the tween
                // keeps the ease it had.
                return t.SetEase(KeyframeCurve(std::move(times), std::move(values))), Self(t);
              })
      .Method("SetId", [](T& t, std::string id) { return t.SetId(std::move(id)), Self(t); })
      .Method("SetId", [](T& t, int64_t id) { return t.SetId(std::to_string(id)), Self(t); })
      .Method("SetTarget", [](T& t, TargetKey k) { return t.SetTarget(k.key), Self(t); })
      .Method("SetUnscaled", [](T& t, bool u) { return t.SetUnscaled(u), Self(t); })
      .Method("SetTimeScale", [](T& t, float s) { return t.SetTimeScale(s), Self(t); })
      .Method("SetAutoKill", [](T& t, bool k) { return t.SetAutoKill(k), Self(t); })
      .Method("OnStart", [](T& t, Fn f) { return t.OnStart(std::move(f)), Self(t); })
      .Method("OnStep", [](T& t, Fn f) { return t.OnStep(std::move(f)), Self(t); })
      .Method("OnLoop", [](T& t, Fn f) { return t.OnLoop(std::move(f)), Self(t); })
      .Method("OnComplete", [](T& t, Fn f) { return t.OnComplete(std::move(f)), Self(t); })
      .Method("OnKill", [](T& t, Fn f) { return t.OnKill(std::move(f)), Self(t); })
      .Method("Pause", [](T& t) { t.Pause(); })
      .Method("Resume", [](T& t) { t.Resume(); })
      .Method("Restart", [](T& t) { t.Restart(); })
      .Method("Rewind", [](T& t) { t.Rewind(); })
      .Method("Complete", [](T& t) { t.Complete(); })
      .Method("Kill", [](T& t) { t.Kill(); })
      .Method("Kill", [](T& t, bool complete) { t.Kill(complete); })
      .Property("isPlaying", [](const T& t) { return t.IsPlaying(); })
      .Property("isPaused", [](const T& t) { return t.IsPaused(); })
      .Property("isComplete", [](const T& t) { return t.IsComplete(); })
      .Property("isKilled", [](const T& t) { return t.IsKilled(); })
      .Property("id", [](const T& t) { return t.Id(); })
      .Property("delay", [](const T& t) { return t.Delay(); })
      .Property("duration", [](const T& t) { return t.Duration(); })
      .Property("loops", [](const T& t) { return t.Loops(); })
      .Property("completedLoops", [](const T& t) { return t.CompletedLoops(); })
      .Property("loopTime", [](const T& t) { return t.LoopTime(); });
}

// Registers one ValueTween instantiation under its script name, with the settings that only value
// tweens have added to the shared ones.
template <class V>
void BindValueTween(luabind::State& lua, const std::string& name) {
  auto c = lua.Class<ValueTween<V>>(name);
  // The word template is needed because the type of c depends on V; without it the < would be read
  // as a comparison.
  c.template Base<Tween>();
  // Added again although Tween has them too: here Self returns a ValueTween<V>, so a script can
  // call From or SetRelative after SetEase in one chain.
  AddTweenMembers(c);
  using T = ValueTween<V>;
  // startValue reads from_, which holds what From was given or, without From, a default value
  // until the tween begins and calls its getter. endValue is the value passed in, so for a
  // relative tween it is the offset and not the place where the tween ends.
  c.Method("From", [](T& t, V v) { return t.From(v), Self(t); })
      .Method("SetRelative", [](T& t, bool r) { return t.SetRelative(r), Self(t); })
      .Method("SetSpeedBased", [](T& t, bool s) { return t.SetSpeedBased(s), Self(t); })
      .Property("startValue", [](const T& t) { return t.StartValue(); })
      .Property("endValue", [](const T& t) { return t.EndValue(); });
}

// Takes the setter as a std::function, which the binding can make from a Lua function; To then
// wraps it in the tween's own SetterFn. An empty function gives an empty SetterFn, and the
// ValueTween constructor rejects that with std::invalid_argument.
template <class V>
std::shared_ptr<ValueTween<V>> MakeValue(std::function<V()> get, std::function<void(V)> set, V end,
                                         float seconds) {
  // To runs first and adds the tween to the controller; if it throws, Ensure is not reached.
  return Started(To<V>(std::move(get), std::move(set), end, seconds));
}

// Adds methods that start a tween straight from an engine object, taking the end value and the
// seconds. Each returns the tween, so settings can be chained on it.
void BindShortcuts(luabind::State& lua) {
  lua.Class<Transform>("Engine.Transform")
      .Method("TweenMove", [](Transform& t, Vector3 to, float s) { return Started(Move(t, to, s)); })
      .Method("TweenMoveLocal",
              [](Transform& t, Vector3 to, float s) { return Started(MoveLocal(t, to, s)); })
      .Method("TweenRotate", [](Transform& t, Vector3 to, float s) { return Started(Rotate(t, to, s)); })
      .Method("TweenScale", [](Transform& t, Vector3 to, float s) { return Started(Scale(t, to, s)); })
      .Method("TweenScale",
              [](Transform& t, float to, float s) {
                // One number scales evenly: 2 becomes {2, 2, 2}.
                return Started(Scale(t, {to, to, to}, s));
              })
      .Method("TweenPath", [](Transform& t, std::vector<Vector3> points, float s,
                              std::optional<PathKind> kind, std::optional<float> lookAhead) {
        // Without a kind the path is Linear, and without a look-ahead that is 0.
        return Started(
            MovePath(t, std::move(points), s, kind.value_or(PathKind::Linear), lookAhead.value_or(0.0f)));
      });
  // Only the shortcuts: the material and audio source classes get their other members where
  // their own folders bind them.
  using MaterialPtr = std::shared_ptr<Material>;
  // The material arrives as a shared_ptr, where the transform and audio source methods take a
  // plain reference, and it is handed on to the shortcut in that form.
  lua.Class<Material>("Engine.Material")
      .Method("TweenColor", [](MaterialPtr m, std::string property, Color to,
                               float s) { return Started(MaterialColor(m, std::move(property), to, s)); })
      .Method("TweenFloat", [](MaterialPtr m, std::string property, float to,
                               float s) { return Started(MaterialFloat(m, std::move(property), to, s)); })
      .Method("TweenFade", [](MaterialPtr m, std::string property, float alpha, float s) {
        return Started(MaterialFade(m, std::move(property), alpha, s));
      });
  lua.Class<AudioSource>("Engine.AudioSource")
      .Base<engine::Component>()
      .Method("TweenVolume", [](AudioSource& a, float to, float s) { return Started(Volume(a, to, s)); });
}

}  // namespace
}  // namespace tween

// The using directive stays inside the function because BindTween itself is in the global
// namespace, as its header declares it.
void BindTween(luabind::State& lua) {
  using namespace tween;

  auto ease = lua.Enum<Ease>("Tween.Ease");
  // Names come from the EaseNames table, so an ease added there reaches scripts with no change
  // here. LoopType and PathKind are listed by hand below and need a new line for each new value.
  for (const EaseName& e : EaseNames()) ease.Value(e.name, e.ease);
  lua.Enum<LoopType>("Tween.LoopType")
      .Value("Restart", LoopType::Restart)
      .Value("Yoyo", LoopType::Yoyo)
      .Value("Incremental", LoopType::Incremental);
  lua.Enum<PathKind>("Tween.PathKind")
      .Value("Linear", PathKind::Linear)
      .Value("CatmullRom", PathKind::CatmullRom);

  auto base = lua.Class<Tween>("Tween.Tween");
  AddTweenMembers(base);
  // These four value types match the explicit instantiations in ValueTween.cpp and the To
  // overloads below. A further type needs an entry in all three places.
  BindValueTween<float>(lua, "Tween.FloatTween");
  BindValueTween<Vector2>(lua, "Tween.Vector2Tween");
  BindValueTween<Vector3>(lua, "Tween.Vector3Tween");
  BindValueTween<Color>(lua, "Tween.ColorTween");

  auto path = lua.Class<PathTween>("Tween.PathTween");
  path.Base<Tween>();
  AddTweenMembers(path);
  // PathTween has its own relative and speed settings, so they are bound here and not taken from
  // BindValueTween.
  path.Method("SetLookAhead",
              [](PathTween& t, float ahead, std::function<void(Vector3)> orient) {
                return t.SetLookAhead(ahead, std::move(orient)), Self(t);
              })
      .Method("SetRelative", [](PathTween& t, bool r) { return t.SetRelative(r), Self(t); })
      .Method("SetSpeedBased", [](PathTween& t, bool s) { return t.SetSpeedBased(s), Self(t); })
      .Method("PointAt", [](const PathTween& t, float s) { return t.PointAt(s); })
      .Property("length", [](const PathTween& t) { return t.Length(); });

  auto seq = lua.Class<Sequence>("Tween.Sequence");
  seq.Base<Tween>();
  AddTweenMembers(seq);
  using Fn = std::function<void()>;
  // The tweens a script passes in came from factories that had already added them to the
  // controller, as scripts get no counterpart of the Make... forms. That works because the
  // controller leaves a tween alone once a sequence holds it.
  seq.Method("Append", [](Sequence& s, std::shared_ptr<Tween> t) { return s.Append(std::move(t)), Self(s); })
      .Method("Join", [](Sequence& s, std::shared_ptr<Tween> t) { return s.Join(std::move(t)), Self(s); })
      .Method("Insert", [](Sequence& s, float time,
                           std::shared_ptr<Tween> t) { return s.Insert(time, std::move(t)), Self(s); })
      .Method("AppendInterval", [](Sequence& s, float seconds) { return s.AppendInterval(seconds), Self(s); })
      .Method("AppendCallback", [](Sequence& s, Fn f) { return s.AppendCallback(std::move(f)), Self(s); })
      .Method("InsertCallback",
              [](Sequence& s, float time, Fn f) { return s.InsertCallback(time, std::move(f)), Self(s); });

  // An empty type whose only use is to give the table of factories a C++ class to be registered
  // under; no object of it is made.
  struct TweensTag {};
  // The To overloads take the same number of arguments, and two of those are functions that look
  // alike from Lua. The end value tells them apart: a number selects float, a Vector3 the Vector3
  // form.
  lua.Class<TweensTag>("Tween.Tweens")
      .StaticMethod("To", &MakeValue<float>)
      .StaticMethod("To", &MakeValue<Vector2>)
      .StaticMethod("To", &MakeValue<Vector3>)
      .StaticMethod("To", &MakeValue<Color>)
      .StaticMethod("Path",
                    [](std::function<Vector3()> get, std::function<void(Vector3)> set,
                       std::vector<Vector3> points, float seconds, std::optional<PathKind> kind) {
                      return Started(Path(std::move(get), std::move(set), std::move(points), seconds,
                                          kind.value_or(PathKind::Linear)));
                    })
      .StaticMethod("Sequence", [] { return Started(NewSequence()); });

  // Static members only, so scripts call these without holding a controller. Where complete is
  // left out it counts as false: the tweens stop where they are and do not jump to their end.
  lua.Class<Controller>("Tween.Controller")
      .StaticMethod("KillAll",
                    [](std::optional<bool> complete) {
                      return Controller::Instance().KillAll(complete.value_or(false));
                    })
      .StaticMethod("PauseAll", [] { return Controller::Instance().PauseAll(); })
      .StaticMethod("ResumeAll", [] { return Controller::Instance().ResumeAll(); })
      .StaticMethod("Kill",
                    [](std::string id, std::optional<bool> complete) {
                      return Controller::Instance().Kill(id, complete.value_or(false));
                    })
      .StaticMethod("Kill",
                    [](int64_t id, std::optional<bool> complete) {
                      // Numeric ids are turned into text exactly as SetId does it, so Kill(7)
                      // finds a tween given SetId(7) and equally one given SetId("7"). Pause,
                      // Resume and TweensById follow the same rule.
                      return Controller::Instance().Kill(std::to_string(id), complete.value_or(false));
                    })
      .StaticMethod("KillTarget",
                    [](TargetKey target, std::optional<bool> complete) {
                      return Controller::Instance().KillTarget(target.key, complete.value_or(false));
                    })
      .StaticMethod("Pause", [](std::string id) { return Controller::Instance().Pause(id); })
      .StaticMethod("Pause", [](int64_t id) { return Controller::Instance().Pause(std::to_string(id)); })
      .StaticMethod("Resume", [](std::string id) { return Controller::Instance().Resume(id); })
      .StaticMethod("Resume", [](int64_t id) { return Controller::Instance().Resume(std::to_string(id)); })
      .StaticMethod("TweensById", [](std::string id) { return Controller::Instance().TweensById(id); })
      .StaticMethod("TweensById",
                    [](int64_t id) { return Controller::Instance().TweensById(std::to_string(id)); })
      .StaticMethod("TweensByTarget",
                    [](TargetKey target) { return Controller::Instance().TweensByTarget(target.key); })
      .StaticProperty("playingCount", [] { return Controller::Instance().PlayingCount(); })
      .StaticProperty("activeCount", [] { return Controller::Instance().ActiveCount(); })
      .StaticProperty(
          "timeScale", [] { return Controller::Instance().TimeScale(); },
          [](float s) { Controller::Instance().SetTimeScale(s); });

  BindShortcuts(lua);
}
