#pragma once
// Registers with the Lua state the engine types the scripts use and the script host's own
// classes (LuaManager, CommonConfigs). Other subsystems register theirs in their own files.
//
// Engine types, under CS.Engine:
//   SceneObject  static Create(name), Find(name), FindWithTag(tag), Destroy(obj);
//                name, tag, layer, activeSelf, activeInHierarchy, transform (get), SetActive(b),
//                KeepAcrossScenes()
//   Transform    position, localPosition, localScale, localEulerAngles, rotation, localRotation,
//                eulerAngles (get, set), lossyScale, forward, right, up, parent, childCount,
//                object (get), SetParent(t[, worldPositionStays]), GetChild(i), Find(name),
//                TransformPoint(p), InverseTransformPoint(p), LookAt(point[, up])
//   Component    object, enabled (get, set), StartRoutine(table) -> id, StopRoutine(id): a table
//                with MoveNext/Current runs as a frame routine; a yielded number waits that
//                many seconds, anything else one frame
//   Vector2, Vector3, Quaternion, Color, Bounds: see EngineBindings.h
//   Time         static time, deltaTime, frameCount, realtimeSinceStartup (get), timeScale (get, set)
//   Screen       static width, height, sleepTimeout (get, set)
//   Application  static Quit(), persistentDataPath, streamingAssetsPath (packaged), dataPath (app data)
//   (get),
//                GetSetting(name): a run setting such as "contentUrl" or "loginServer" ("" if unset)
//   Log          static Info(text), Warning(text), Error(text)

namespace luabind {
class State;
}

void BindEngine(luabind::State& lua);
void BindScriptHost(luabind::State& lua);
