#pragma once
// Audio sources ("AudioSource" in scene files) play one clip at a time through the current
// audio backend, and the audio listener ("AudioListener") is where they are heard from.
//
// A source that becomes active and enabled starts its clip from the beginning when
// playOnEnable is on; one that stops being active and enabled stops. Play on a source that is
// not active and enabled does nothing. Every frame (Audio::Update) a source's gain becomes
// volume x its mixer group's gain x the distance fade blended by spatialBlend, where the fade
// is linear: 1 within minDistance of the listener, 0 from maxDistance on. A source with
// spatial on and a blend above 0 is panned towards its direction from the listener.
//
// Scene-file fields: "clip" (an engine resource path such as "Audio/train"), "volume",
// "loop", "playOnEnable", "spatial", "spatialBlend", "minDistance", "maxDistance",
// "mixerGroup" (a group name), "enabled".

#include <memory>

#include "engine/Component.h"
#include "engine/ComponentFields.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/MixerGroup.h"

namespace engine {

enum class AudioRolloff { Linear };

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool playOnEnable = true;
  bool spatial = false;
  float spatialBlend = 0;  // 0: 2D, 1: 3D
  float minDistance = 1;
  float maxDistance = 500;
  AudioRolloff rolloff = AudioRolloff::Linear;
  std::shared_ptr<MixerGroup> outputMixerGroup;

  // Enables or disables the component, acting on playOnEnable at once.
  void SetEnabled(bool enabled);
  void Play();
  void Stop();
  bool IsPlaying();

  // The gain this source has for a listener at that distance (before its group's gain).
  float GainAt(float distance) const;
  // Applies the settings and the listener's place to the voice; called each frame.
  void Update(const Transform* listener);
  // Lets go of the voice, as when the backend changes.
  void DropVoice();

  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<Component> Clone() const override;
  static std::vector<std::string> SceneKeys();

 protected:
  void OnWake() override;
  void OnDestroyed() override;

 private:
  AudioVoice* Voice();
  // Acts on a change of active-and-enabled since the last look.
  void FollowActive();

  std::unique_ptr<AudioVoice> voice_;
  const AudioClip* voiceClip_ = nullptr;  // the clip the voice holds
  bool wasActive_ = false;
};

// The plain settings; Configure reads "clip", "mixerGroup" and "enabled" itself.
inline const ComponentFields kAudioSourceFields(Field("volume", &AudioSource::volume),
                                                Field("loop", &AudioSource::loop),
                                                Field("playOnEnable", &AudioSource::playOnEnable),
                                                Field("spatial", &AudioSource::spatial, FieldUse::Scene),
                                                Field("spatialBlend", &AudioSource::spatialBlend),
                                                Field("minDistance", &AudioSource::minDistance),
                                                Field("maxDistance", &AudioSource::maxDistance));

class AudioListener : public Component {
 public:
  ~AudioListener() override;
  std::shared_ptr<Component> Clone() const override;

 protected:
  void OnWake() override;
  void OnDestroyed() override;
};

}  // namespace engine
