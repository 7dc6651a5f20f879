// Fuzzes a sound bank and the clip it names, as a bundle delivers them: the input is the
// bank's JSON, a NUL, and the bytes of a sound file that every clip name of the bank reads
// (decoded through libsndfile by the host's clip decoder). Any bytes must give a bank or a
// std::runtime_error, never a crash or an allocation beyond what the file holds. Seeds: the
// example's banks with its Ogg clips, and a small WAV.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"
#include "engine/audio/SoundBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view bank = input.substr(0, split);
  const std::string_view sound =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  std::shared_ptr<engine::AudioClip> clip;
  try {
    clip = engine::AudioClip::Decode("fuzzed.ogg", sound);
    if (clip->Samples().size() != clip->FrameCount() * static_cast<size_t>(clip->Channels())) {
      std::fprintf(stderr, "check failed: whole frames of samples\n");
      std::abort();
    }
  } catch (const std::runtime_error&) {
  }
  try {
    (void)engine::SoundBank::Parse("fuzzed", bank, [&clip](const std::string&) { return clip; });
  } catch (const std::runtime_error&) {
  }
  return 0;
}
