#pragma once
// Registers the animation types for scripts under CS.Engine (see src/engine/anim/README.md):
//   Keyframe        Keyframe(time, value[, inTangent, outTangent]); time, value, inTangent,
//                   outTangent (get, set)
//   WrapMode        Once, Loop, PingPong, ClampForever
//   AnimationCurve  AnimationCurve([keyframes]); static Linear(t0, v0, t1, v1),
//                   EaseInOut(t0, v0, t1, v1), Constant(t0, t1, v); Evaluate(t), AddKey(key),
//                   AddKey(t, v), MoveKey(i, key), RemoveKey(i), SmoothTangents([i]), AsEase();
//                   keys, length (get), preWrapMode, postWrapMode (get, set). Indexes from 0.
//   AnimationClip   AnimationClip(name); static FromJson(text), Load(resourcePath); name (get),
//                   length, wrapMode (get, set); SetCurve(path, property, curve),
//                   AddEvent(time, name[, string or number])
//   Animator        a component; static Of(object), AddTo(object); AddClip(clip), GetClip(name),
//                   Play(name), CrossFade(name, seconds), Stop(), Sample(), OnEvent(function(name, arg)) -> id,
//                   RemoveOnEvent(id); clipNames, isPlaying, clipName, time (get), speed,
//                   unscaledTime, normalizedTime (get, set)
// Needs BindEngine's classes (Engine.Component, Engine.SceneObject).

namespace luabind {
class State;
}

void BindAnimation(luabind::State& lua);
