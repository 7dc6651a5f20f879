#pragma once
// The audio subsystem's script bindings and scene-file components.
//
// BindAudio (after BindEngine and BindAssets) registers:
//   Engine.AudioClip    (an Asset) length, channels, frequency (get)
//   SoundBank           (an Asset) isSpatial, maxDistance, minDistance, volumeScale,
//                       isLooping (get); clipCount (get)
//   Engine.AudioSource  (a Component) static Of(obj); volume, loop, playOnEnable, spatialBlend,
//                       minDistance, maxDistance, enabled, clip (get, set); isPlaying (get);
//                       Play(), Stop()
//   AudioType           Default, Zone, Shop, TicketOffice
//   AudioConfig         (a Component) static Of(obj); audioName, audioType (get, set)
//   AudioManager        (a Component) static Instance; PlayMusic, StopMusic, PlaySound,
//                       StopSound, RemoveAudioInstance, ResumeAllMusic, StopAllMusic,
//                       ResumeAllSound, ResumeSound, StopAllSound, SetMusicVolume,
//                       SetSoundVolume; audioListener (get, set); isPlayMusic, isPlaySound,
//                       musicVolume, soundVolume (get)
//   AudioManager.AudioInstance  audioSource, soundBank, isMusic, pathName, _lastRandomClip
//                       (get); GetNextRandomClip()

namespace luabind {
class State;
}

void BindAudio(luabind::State& lua);

// "AudioManager" and "AudioConfig" (the engine registers "AudioSource" and "AudioListener").
void RegisterAudioComponents();
