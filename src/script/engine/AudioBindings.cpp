// Script bindings of engine/audio: clips, sound banks and sources.

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundBank.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

using engine::AudioSource;
using engine::SceneObject;

namespace engine_bindings {

// The plain settings of a source come from its field list; the rest is bound by hand with small
// lambdas. A property given one lambda can only be read, one given two can be written as well.
void BindAudio(luabind::State& lua) {
  lua.Class<engine::AudioClip>("Engine.AudioClip")
      .Base<engine::Asset>()
      .Property("length", [](const engine::AudioClip& c) { return c.Length(); })
      .Property("channels", [](const engine::AudioClip& c) { return c.Channels(); })
      .Property("frequency", [](const engine::AudioClip& c) { return c.SampleRate(); });
  // Registered without the Engine prefix, so scripts reach it as CS.SoundBank. Its values are read
  // from the bank at each access, and clipCount is 0 for a bank with no clips.
  lua.Class<engine::SoundBank>("SoundBank")
      .Base<engine::Asset>()
      .Property("clipCount", [](const engine::SoundBank& b) { return b.audioClips.size(); })
      .Property("isSpatial", [](const engine::SoundBank& b) { return b.isSpatial; })
      .Property("maxDistance", [](const engine::SoundBank& b) { return b.maxDistance; })
      .Property("minDistance", [](const engine::SoundBank& b) { return b.minDistance; })
      .Property("volumeScale", [](const engine::SoundBank& b) { return b.volumeScale; })
      .Property("isLooping", [](const engine::SoundBank& b) { return b.isLooping; });

  // Assigning clip replaces the source's shared pointer, so the source then shares ownership of
  // the clip; the setter itself neither starts nor stops playback.
  lua.Class<AudioSource>("Engine.AudioSource")
      .Fields(engine::kAudioSourceFields)
      .Base<engine::Component>()
      .Property(
          "enabled", [](const AudioSource& s) { return s.Enabled(); },
          [](AudioSource& s, bool enabled) { s.SetEnabled(enabled); })
      .Property(
          "clip", [](const AudioSource& s) { return s.clip; },
          [](AudioSource& s, std::shared_ptr<engine::AudioClip> clip) { s.clip = std::move(clip); })
      .Property("isPlaying", [](AudioSource& s) { return s.IsPlaying(); })
      .Method("Play", [](AudioSource& s) { s.Play(); })
      .Method("Stop", [](AudioSource& s) { s.Stop(); });
}

}  // namespace engine_bindings
