// Script bindings of the audio manager and its scene-file components.

#include "audio/AudioBindings.h"

#include "audio/AudioConfig.h"
#include "audio/AudioManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Handles.h"
#include "luabind/State.h"

using engine::SceneObject;

// Registers the value types before the manager that works with them. Members given as a Property
// with one function are read-only to scripts.
void BindAudio(luabind::State& lua) {
  // These names are the same four that AudioConfig accepts for "audioType" in scene files, so a
  // new kind has to be added in both places.
  lua.Enum<AudioType>("AudioType")
      .Value("Default", AudioType::Default)
      .Value("Zone", AudioType::Zone)
      .Value("Shop", AudioType::Shop)
      .Value("TicketOffice", AudioType::TicketOffice);
  // The script properties come from the same field table that reads scene files and copies clones.
  lua.Class<AudioConfig>("AudioConfig").Fields(AudioConfig::Fields()).Base<engine::Component>();

  using Instance = AudioManager::AudioInstance;
  // Scripts can look but not assign: the bank and path name are what the manager finds an instance
  // by. audioSource goes through Source(), so a destroyed source is never handed out.
  // GetNextRandomClip also updates _lastRandomClip.
  lua.Class<Instance>("AudioManager.AudioInstance")
      .Property("audioSource", [](const Instance& i) { return HandleOf(i.Source()); })
      .Property("soundBank", [](const Instance& i) { return i.soundBank; })
      .Property("isMusic", [](const Instance& i) { return i.isMusic; })
      .Property("pathName", [](const Instance& i) { return i.pathName; })
      .Property("_lastRandomClip", [](const Instance& i) { return i._lastRandomClip; })
      .Method("GetNextRandomClip", [](Instance& i) { return i.GetNextRandomClip(); });

  // The switches and volumes have no setter here because a change must also reach the sources that
  // already exist, which the Stop, Resume and SetVolume methods do. audioListener is held weakly,
  // so assigning it does not keep the object alive. RemoveAudioInstance takes its pointer by
  // value, which keeps the instance alive until the call ends.
  lua.Class<AudioManager>("AudioManager")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return HandleOf(AudioManager::Instance()); })
      .Method("PlayMusic", &AudioManager::PlayMusic)
      .Method("StopMusic", &AudioManager::StopMusic)
      .Method("PlaySound", &AudioManager::PlaySound)
      .Method("StopSound", &AudioManager::StopSound)
      .Method("RemoveAudioInstance",
              [](AudioManager& m, std::shared_ptr<Instance> instance) { m.RemoveAudioInstance(instance); })
      .Method("ResumeAllMusic", &AudioManager::ResumeAllMusic)
      .Method("StopAllMusic", &AudioManager::StopAllMusic)
      .Method("ResumeAllSound", &AudioManager::ResumeAllSound)
      .Method("ResumeSound", &AudioManager::ResumeSound)
      .Method("StopAllSound", &AudioManager::StopAllSound)
      .Method("SetMusicVolume", &AudioManager::SetMusicVolume)
      .Method("SetSoundVolume", &AudioManager::SetSoundVolume)
      .Property(
          "audioListener", [](const AudioManager& m) { return m.audioListener; },
          [](AudioManager& m, std::weak_ptr<SceneObject> listener) { m.audioListener = std::move(listener); })
      .Property("isPlayMusic", [](const AudioManager& m) { return m.isPlayMusic; })
      .Property("isPlaySound", [](const AudioManager& m) { return m.isPlaySound; })
      .Property("musicVolume", [](const AudioManager& m) { return m.musicVolume; })
      .Property("soundVolume", [](const AudioManager& m) { return m.soundVolume; });
}

// Scene files refer to the components by these strings, so renaming one breaks the scenes that use
// it.
void RegisterAudioComponents() {
  engine::ComponentRegistry::Register<AudioManager>("AudioManager");
  engine::ComponentRegistry::Register<AudioConfig>("AudioConfig");
}
