#pragma once
// The audio subsystem's script bindings and scene-file components.
//
// BindAudio registers (the engine's AudioClip, SoundBank and AudioSource it hands out are
// BindEngine's):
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
