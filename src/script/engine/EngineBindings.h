#pragma once
// The engine's classes as scripts see them under CS.Engine (src/script/README.md lists every
// member). One file per engine folder registers that folder's classes; BindEngine runs them
// all. The order of registration does not matter, here or against the host's bindings: a
// class may name a base that is registered after it.
//
// ValueBindings.cpp (engine/Math.h)
//   Vector2, Vector3, Quaternion, Color, Bounds with their maths as methods, static functions
//   and operators (+, -, * and / where they mean something, unary -)
//   Rect        Rect(x, y, width, height); x, y, width, height (get, set)
//   Ray         Ray(origin, direction); origin, direction (get, set), GetPoint(d)
// SceneBindings.cpp (engine/'s scene graph and process facts)
//   SceneObject  static Create(name), Find(name), FindWithTag(tag), Destroy(obj);
//                name, tag, layer, activeSelf, activeInHierarchy, transform (get), SetActive(b),
//                KeepAcrossScenes(), GetComponent(kind), AddComponent(typeName or class), where
//                a kind is any bound component class: its class table (CS.Engine.Light,
//                CS.CameraFollow) or full name ("Engine.Light", also "Light"); found
//                components come back as their most derived bound class
//   Template     (the asset's script reads, beside AssetBindings.cpp's) activeSelf, transform
//                (an Engine.TemplateTransform: localPosition, localEulerAngles, localRotation,
//                localScale, childCount), GetComponent(kind) -> the component's settings table
//   Transform    position, localPosition, localScale, localEulerAngles, rotation, localRotation,
//                eulerAngles (get, set), lossyScale, forward, right, up, parent, childCount,
//                object (get), SetParent(t[, worldPositionStays]), GetChild(i), Find(name),
//                TransformPoint(p), InverseTransformPoint(p), LookAt(point[, up])
//   Component    static Of(obj) on every component class; object, enabled (get, set),
//                StartRoutine(table or Engine.Routine) -> id, StopRoutine(id): a table with
//                MoveNext/Current runs as a frame routine; a yielded number waits that many
//                seconds, anything else one frame; a host routine runs once
//   Routine      a host frame routine handed back unstarted
//   Time         static time, deltaTime, frameCount, realtimeSinceStartup (get), timeScale (get, set)
//   Screen       static width, height, sleepTimeout (get, set)
//   Application  static Quit(), persistentDataPath, streamingAssetsPath (packaged), dataPath
//                (app data) (get), GetSetting(name): a run setting such as "contentUrl" or
//                "loginServer" ("" if unset)
//   Log          static Info(text), Warning(text), Error(text)
//   Profiler     static Begin(name), End(), Wrap(name, fn): spans in a frame trace
//   SystemInfo   static device, processor and graphics facts (get)
// AssetBindings.cpp (engine/'s assets)
//   Asset        name, isDestroyed (get), Destroy()
//   Template     (an Asset) name: the root object's name
//   Texture2D    (an Asset) width, height (get)
//   Sprite       name, texture, x, y, width, height (get)
//   SpriteAtlas  (an Asset) atlasName, spriteCount (get), GetSprite(name)
//   TextAsset    (an Asset) TextAsset(text); text, bytes (get)
//   Resources    static Load(path[, kind])
// RenderBindings.cpp (engine/render)
//   Camera       (a Component) static main, static Of(obj); fieldOfView, orthographic,
//                orthographicSize, nearClipPlane, farClipPlane, cullingMask, depth (get, set);
//                WorldToScreenPoint, WorldToViewportPoint, ScreenToViewportPoint,
//                ViewportToScreenPoint, ScreenToWorldPoint, ScreenPointToRay
//   Light, Renderer, MeshRenderer, SkinnedMeshRenderer (Components), Material (an Asset),
//   PropertyBlock, RenderSettings, QualitySettings
// PhysicsBindings.cpp (engine/physics)
//   Collider     (a Component)
//   RaycastHit   collider, point, normal, distance, transform (get)
// AudioBindings.cpp (engine/audio)
//   AudioClip    (an Asset) length, channels, frequency (get)
//   SoundBank    (an Asset; CS.SoundBank) isSpatial, maxDistance, minDistance, volumeScale,
//                isLooping, clipCount (get)
//   AudioSource  (a Component) static Of(obj); volume, loop, playOnEnable, spatialBlend,
//                minDistance, maxDistance, enabled, clip (get, set); isPlaying (get);
//                Play(), Stop()
// AnimBindings.cpp (engine/anim; see src/engine/anim/README.md)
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
//                   Play(name), CrossFade(name, seconds), Stop(), Sample(), OnEvent(function(name, arg)) ->
//                   id, RemoveOnEvent(id); clipNames, isPlaying, clipName, time (get), speed, unscaledTime,
//                   normalizedTime (get, set)
// ParticlesBindings.cpp (engine/particles; see src/engine/particles/README.md)
//   ParticleSystem  static Of(obj); Play(), Stop(), Pause(), Clear(), Emit(count),
//                   Simulate(seconds); isPlaying, isPaused, particleCount, time (get);
//                   emissionRate, startLifetime, startSpeed, startSize (get: the middle of a
//                   range; set: a constant), startColor (an Engine.Color), gravityModifier,
//                   loop, duration, playOnAwake, maxParticles, simulationSpeed (get, set),
//                   texture (an Engine.Texture2D, such as one the asset manager loaded; nil:
//                   the soft round spot)
//   A value out of range (a negative rate, lifetime, size or count) raises a script error.

namespace luabind {
class State;
}

void BindEngine(luabind::State& lua);

namespace engine_bindings {

void BindValues(luabind::State& lua);
void BindScene(luabind::State& lua);
void BindAssets(luabind::State& lua);
void BindRender(luabind::State& lua);
void BindPhysics(luabind::State& lua);
void BindAudio(luabind::State& lua);
void BindAnim(luabind::State& lua);
void BindParticles(luabind::State& lua);

}  // namespace engine_bindings
