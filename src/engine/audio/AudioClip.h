#pragma once
// Audio clips: sound decoded into memory as interleaved float samples. A bundle stores a clip
// as the bytes of its WAV, OGG (Vorbis) or FLAC file; libsndfile decodes them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"

namespace engine {

class AudioBackend;

// What a backend made of a clip's samples (a buffer of the sound library); voices that play
// the clip share it, so it outlives a destroyed clip while it still sounds.
class AudioBuffer {
 public:
  virtual ~AudioBuffer() = default;
  uint64_t owner = 0;  // the Id() of the backend that made it
};

class AudioClip : public Asset {
 public:
  static constexpr AssetType kType = AssetType::AudioClip;

  // Throws std::invalid_argument for no channels, a rate of 0 or samples that do not fill
  // whole frames.
  AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples);
  // The most samples (all channels) a clip decodes to: 256 MB of floats, some 11 minutes of
  // 48 kHz stereo.
  static constexpr size_t kMostSamples = size_t{1} << 26;

  // Throws std::runtime_error naming the reason when the bytes are not a sound file it reads
  // or decode to more than kMostSamples.
  static std::shared_ptr<AudioClip> Decode(std::string name, std::string_view bytes);

  int Channels() const { return channels_; }
  int SampleRate() const { return sampleRate_; }
  size_t FrameCount() const { return frames_; }
  // Seconds of sound; kept when the clip is destroyed.
  double Length() const { return static_cast<double>(frames_) / sampleRate_; }
  // Interleaved samples in -1..1; empty once the clip is destroyed.
  const std::vector<float>& Samples() const { return samples_; }

  // The backend's buffer of this clip, made on first use by that backend (main thread).
  std::shared_ptr<AudioBuffer> BufferFor(AudioBackend& backend) const;

 protected:
  void ReleaseData() override;

 private:
  int channels_;
  int sampleRate_;
  size_t frames_;
  std::vector<float> samples_;
  mutable std::shared_ptr<AudioBuffer> buffer_;
};

}  // namespace engine
