#pragma once
// The audio system: the backend every source plays through, the live sources and listeners,
// and the per-frame step that moves sources with their transforms and the mix on by the
// frame's time. Until Start is called the backend is silent. Main thread only.

#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {

class AudioSource;
class AudioListener;
class Transform;

class Audio {
 public:
  // Plays on the default device, or silently when none opens; with a capture path, mixes into
  // that WAV file instead (throws std::runtime_error when it cannot). Replaces the backend;
  // sources lose what they were playing.
  static void Start(const std::string& capturePath = "");
  // Back to the silent backend; a capture file is completed.
  static void Stop();
  static AudioBackend& Backend();
  static bool IsCapturing();

  // The first active, enabled listener's transform, or nullptr.
  static const Transform* ListenerTransform();
  // Updates every source, then advances the backend by the frame's unscaled time.
  static void Update(double seconds);

  // "AudioSource" and "AudioListener"; also makes bundles read clips and sound banks.
  static void RegisterComponents();

 private:
  friend class AudioSource;
  friend class AudioListener;
  static void Add(AudioSource* source);
  static void Remove(AudioSource* source);
  static void Add(AudioListener* listener);
  static void Remove(AudioListener* listener);
  static void Replace(std::unique_ptr<AudioBackend> backend, bool capturing);
};

}  // namespace engine
