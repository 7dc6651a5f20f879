// Fuzzes reading an animation clip (.anim JSON) and sampling its curves over and past its
// length: any text must give a clip or a std::invalid_argument, never a crash or a hang.
// Seeds: the example's station sign and clips with tangents, wrap modes and events.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/anim/AnimationClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto clip = engine::AnimationClip::Parse(text);
    const float length = clip->Length();
    for (const auto& binding : clip->Curves())
      for (float t : {-1.0f, 0.0f, 0.37f, length * 0.5f, length, length * 2.5f + 1})
        (void)binding.curve.Evaluate(t);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
