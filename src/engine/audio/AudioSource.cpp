// Audio sources and listeners.

#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/audio/Audio.h"

namespace engine {

// Drives one backend voice per source from the source's fields and the listener's transform.
// Waking registers a component with Audio, whose per-frame Update then reaches each source: it
// notices activity changes, makes the voice if needed, and sets clip, looping, gain and direction.
// Configure and Clone only fill in fields; sound starts later, through FollowActive or Play.
AudioSource::AudioSource() = default;
// Repeats the removal in OnDestroyed for a source that never got that call; removing an absent
// pointer does nothing.
AudioSource::~AudioSource() {
  Audio::Remove(this);
}

void AudioSource::OnWake() {
  Audio::Add(this);
  FollowActive();
}

void AudioSource::OnDestroyed() {
  Audio::Remove(this);
  voice_.reset();
}

AudioVoice* AudioSource::Voice() {
  if (!voice_) {
    voice_ = Audio::Backend().MakeVoice();
    // A new voice holds no clip, so this makes the next Update give it one.
    voiceClip_ = nullptr;
  }
  return voice_.get();
}

// wasActive_ stays as it is, so a source that was playing does not restart by itself on the next
// backend.
void AudioSource::DropVoice() {
  voice_.reset();
  voiceClip_ = nullptr;
}

void AudioSource::SetEnabled(bool enabled) {
  Component::SetEnabled(enabled);
  FollowActive();
}

void AudioSource::FollowActive() {
  const bool active = IsActiveAndEnabled();
  if (active == wasActive_) return;
  // Set before Play, which comes back here through Update; the nested call then sees no change and
  // returns.
  wasActive_ = active;
  if (!active)
    Stop();
  else if (playOnEnable && clip)
    Play();
}

void AudioSource::Play() {
  if (!IsActiveAndEnabled() || !clip) return;
  // Makes voice_ if there is none and gives it the current clip, gain and direction, so the sound
  // does not start with stale settings.
  Update(Audio::ListenerTransform());
  voice_->Play();
}

void AudioSource::Stop() {
  if (voice_) voice_->Stop();
}

bool AudioSource::IsPlaying() {
  return voice_ && voice_->IsPlaying();
}

float AudioSource::GainAt(float distance) const {
  float fade = 1;
  // Testing maxDistance first keeps the divisor below positive even when maxDistance <=
  // minDistance. With distances 10 and 110, a source 60 away fades to 0.5; at blend 0.5 and volume
  // 0.8 its gain is 0.8 * (0.5 + 0.25) = 0.6.
  if (distance >= maxDistance)
    fade = 0;
  else if (distance > minDistance)
    fade = 1 - (distance - minDistance) / (maxDistance - minDistance);
  const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
  return volume * ((1 - blend) + blend * fade);
}

void AudioSource::Update(const Transform* listener) {
  if (IsDestroyed()) return;
  FollowActive();
  AudioVoice* voice = Voice();
  // SetClip stops the voice, so it is called only when the clip has changed, not every frame.
  if (voiceClip_ != clip.get()) {
    voice->SetClip(clip ? clip->BufferFor(Audio::Backend()) : nullptr, clip.get());
    voiceClip_ = clip.get();
  }
  voice->SetLooping(loop);
  Vector3 offset = transform().Position();
  Quaternion facing;
  if (listener) {
    offset = offset - listener->Position();
    facing = listener->Rotation();
  }
  const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
  const float group = outputMixerGroup ? outputMixerGroup->gain : 1.0f;
  voice->SetGain(GainAt(distance) * group);
  Vector3 direction;
  // The distance test avoids dividing by almost zero; the inverse rotation turns the unit offset
  // into the listener's own axes.
  if (spatial && spatialBlend > 0 && distance > 1e-4f)
    direction = facing.Inverse().Rotate(offset * (1 / distance));
  voice->SetDirection(direction);
}

std::shared_ptr<Component> AudioSource::Clone() const {
  auto copy = std::make_shared<AudioSource>();
  kAudioSourceFields.Copy(*this, *copy);
  copy->clip = clip;
  copy->rolloff = rolloff;
  copy->outputMixerGroup = outputMixerGroup;
  // The base call skips FollowActive, so copying starts no sound.
  copy->Component::SetEnabled(Enabled());
  return copy;
}

std::vector<std::string> AudioSource::SceneKeys() {
  return SceneKeysOf({"clip", "mixerGroup", "enabled"}, kAudioSourceFields);
}

std::shared_ptr<Component> AudioListener::Clone() const {
  return std::make_shared<AudioListener>();
}

void AudioSource::Configure(const nlohmann::json& fields) {
  if (auto path = fields.find("clip"); path != fields.end()) {
    if (!path->is_string()) throw std::invalid_argument("AudioSource: \"clip\" must be a resource path");
    auto bytes = Resources::ReadFile(path->get<std::string>());
    if (!bytes) throw std::invalid_argument("AudioSource: no resource " + path->get<std::string>());
    try {
      clip = AudioClip::Decode(path->get<std::string>(), *bytes);
    } catch (const std::exception& e) {
      throw std::invalid_argument("AudioSource: the clip " + path->get<std::string>() + ": " + e.what());
    }
  }
  kAudioSourceFields.Read(fields, *this);
  if (auto group = fields.find("mixerGroup"); group != fields.end() && group->is_string())
    outputMixerGroup = MixerGroup::Named(group->get<std::string>());
  Component::SetEnabled(fields.value("enabled", Enabled()));
}

AudioListener::~AudioListener() {
  Audio::Remove(this);
}
// Waking order matters: ListenerTransform picks the first active listener in the list.
void AudioListener::OnWake() {
  Audio::Add(this);
}
void AudioListener::OnDestroyed() {
  Audio::Remove(this);
}

}  // namespace engine
