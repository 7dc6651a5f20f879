#pragma once
// The backend of a machine without a sound device: nothing is heard, but voices keep their
// play state, advanced by each frame's time, so that playback ends when its clip would.

#include <vector>

#include "engine/audio/AudioBackend.h"

namespace engine {

class SilentBackend : public AudioBackend {
 public:
  std::shared_ptr<AudioBuffer> MakeBuffer(const AudioClip& clip) override;
  std::unique_ptr<AudioVoice> MakeVoice() override;
  void Advance(double seconds) override;

 private:
  class Voice;
  std::vector<Voice*> voices_;
};

}  // namespace engine
