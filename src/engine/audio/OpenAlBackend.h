#pragma once
// Sound through OpenAL Soft, either on the default playback device (heard; the device mixes
// on its own thread) or captured: a loopback device mixes exactly each frame's time on the
// main thread and the mix goes to a 16-bit stereo WAV file, so that a headless run stepping
// frames as fast as it can writes the sound its frames made, sample for sample.

#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class OpenAlBackend : public AudioBackend {
 public:
  static constexpr int kCaptureRate = 44100;

  // Nothing when no device opens.
  static std::unique_ptr<OpenAlBackend> OpenDevice();
  // Throws std::runtime_error when OpenAL has no loopback device or the file cannot be made.
  static std::unique_ptr<OpenAlBackend> OpenCapture(const std::string& wavPath);
  ~OpenAlBackend() override;

  std::shared_ptr<AudioBuffer> MakeBuffer(const AudioClip& clip) override;
  std::unique_ptr<AudioVoice> MakeVoice() override;
  void Advance(double seconds) override;

 private:
  struct Output;  // the device, its context and the capture file
  explicit OpenAlBackend(std::unique_ptr<Output> output);

  std::unique_ptr<Output> output_;
  double pendingFrames_ = 0;  // the fraction of a sample frame not yet rendered
};

}  // namespace engine
