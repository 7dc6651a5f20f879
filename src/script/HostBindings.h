#pragma once
// Registers with the Lua state the engine types the scripts use and the script host's own
// classes (LuaManager, CommonConfigs). Other subsystems register theirs in their own files.
//
// Engine types, under CS.Engine:
//   SceneObject  static Create(name), Find(name), FindWithTag(tag), Destroy(obj);
//                name, tag, layer, activeSelf, activeInHierarchy, transform (get), SetActive(b),
//                KeepAcrossScenes()
//   Transform    position, localPosition, localScale, localEulerAngles (get, set), parent (get),
//                childCount, object (get), SetParent(t[, worldPositionStays]), GetChild(i), Find(name)
//   Component    object, enabled (get, set), StartRoutine(table) -> id, StopRoutine(id): a table
//                with MoveNext/Current runs as a frame routine; a yielded number waits that
//                many seconds, anything else one frame
//   Vector3      Vector3(x, y, z); x, y, z (get, set)
//   Time         static time, deltaTime, frameCount, realtimeSinceStartup (get), timeScale (get, set)
//   Screen       static width, height, sleepTimeout (get, set)
//   Application  static Quit(), persistentDataPath, streamingAssetsPath (packaged), dataPath (app data) (get),
//                GetSetting(name): a run setting such as "contentUrl" or "loginServer" ("" if unset)
//   Log          static Info(text), Warning(text), Error(text)

namespace luabind {
class State;
}

void BindEngine(luabind::State& lua);
void BindScriptHost(luabind::State& lua);
