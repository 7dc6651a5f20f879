#pragma once
// The sound output behind audio sources: a backend makes a buffer of each clip and one voice
// per source, places the listener and moves the mix on by each frame's time. Distance
// attenuation and the 2D/3D blend are worked out by the sources; a voice gets the resulting
// gain and the direction to pan to.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/Math.h"
#include "engine/audio/AudioClip.h"

namespace engine {

class AudioVoice {
 public:
  virtual ~AudioVoice() = default;
  // Stops the voice and gives it a clip (nullptr: none).
  virtual void SetClip(const std::shared_ptr<AudioBuffer>& buffer, const AudioClip* clip) = 0;
  virtual void SetGain(float gain) = 0;
  virtual void SetLooping(bool looping) = 0;
  // The direction of the sound as the listener hears it (x right, y up, z forward), or a zero
  // vector for a sound without direction.
  virtual void SetDirection(Vector3 direction) = 0;
  // Plays the clip from its beginning; nothing without a clip.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
};

class AudioBackend {
 public:
  AudioBackend() : id_(++lastId_) {}
  AudioBackend(const AudioBackend&) = delete;
  AudioBackend& operator=(const AudioBackend&) = delete;
  virtual ~AudioBackend() = default;

  // Unique in the process, so that buffers of a backend that is gone are never reused.
  uint64_t Id() const { return id_; }
  virtual std::shared_ptr<AudioBuffer> MakeBuffer(const AudioClip& clip) = 0;
  virtual std::unique_ptr<AudioVoice> MakeVoice() = 0;
  // Moves the mix on by a frame's unscaled time (a device mixes by itself and ignores it).
  virtual void Advance(double seconds) = 0;

 private:
  static inline std::atomic<uint64_t> lastId_{0};
  uint64_t id_;
};

}  // namespace engine
