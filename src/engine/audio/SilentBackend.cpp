// Silent voices: a play head in seconds per voice.

#include "engine/audio/SilentBackend.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Buffers keep just a clip's length, and each voice moves a play head through it in seconds.
// Voices join the backend's list when built and leave it when destroyed, so Advance reaches the
// living ones, ending a head that passes the clip's end or wrapping it when looping.
struct LengthBuffer : AudioBuffer {
  double length = 0;
};

}  // namespace

class SilentBackend::Voice : public AudioVoice {
 public:
  explicit Voice(SilentBackend& backend) : backend_(backend) { backend_.voices_.push_back(this); }
  // The list holds bare pointers, so a voice must leave it here, while the backend still exists.
  ~Voice() override { std::erase(backend_.voices_, this); }

  void SetClip(const std::shared_ptr<AudioBuffer>& buffer, const AudioClip*) override {
    Stop();
    // The cast is unchecked: the buffer must come from this class's MakeBuffer.
    buffer_ = std::static_pointer_cast<LengthBuffer>(buffer);
  }
  void SetGain(float) override {}
  void SetLooping(bool looping) override { looping_ = looping; }
  void SetDirection(Vector3) override {}
  void Play() override {
    playing_ = buffer_ != nullptr;
    head_ = 0;
  }
  void Stop() override { playing_ = false; }
  bool IsPlaying() override { return playing_; }

  void Advance(double seconds) {
    if (!playing_) return;
    head_ += seconds;
    if (head_ < buffer_->length) return;
    // The overshoot is kept: a looping 2 s clip at 2.5 s goes on from 0.5.
    if (looping_ && buffer_->length > 0)
      head_ = std::fmod(head_, buffer_->length);
    else
      playing_ = false;
  }

 private:
  SilentBackend& backend_;
  std::shared_ptr<LengthBuffer> buffer_;
  bool looping_ = false;
  bool playing_ = false;
  double head_ = 0;
};

std::shared_ptr<AudioBuffer> SilentBackend::MakeBuffer(const AudioClip& clip) {
  auto buffer = std::make_shared<LengthBuffer>();
  buffer->length = clip.Length();
  return buffer;
}

std::unique_ptr<AudioVoice> SilentBackend::MakeVoice() {
  return std::make_unique<Voice>(*this);
}

void SilentBackend::Advance(double seconds) {
  for (auto* voice : voices_) voice->Advance(seconds);
}

}  // namespace engine
