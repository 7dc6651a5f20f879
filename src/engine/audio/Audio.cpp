// The audio system's state: one backend and the live components.

#include "engine/audio/Audio.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Trace.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/OpenAlBackend.h"
#include "engine/audio/SilentBackend.h"
#include "engine/audio/SoundBank.h"

namespace engine {
namespace {

struct State {
  std::unique_ptr<AudioBackend> backend;
  bool capturing = false;
  std::vector<AudioSource*> sources;
  std::vector<AudioListener*> listeners;
};

// Never destroyed: components that outlive main still unregister from it.
State& state() {
  static State* instance = new State;
  return *instance;
}

// Whether this machine has anything to play on: a sound card or a sound server's socket.
// Without one, probing the device only prints the sound libraries' complaints.
bool HasSoundOutput() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_empty("/dev/snd", error) && !error) return true;
  if (const char* server = ::getenv("PULSE_SERVER"); server && *server) return true;
  if (const char* runtime = ::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const fs::path dir(runtime);
    if (fs::exists(dir / "pulse" / "native", error) || fs::exists(dir / "pipewire-0", error)) return true;
  }
  return false;
}

}  // namespace

void Audio::Replace(std::unique_ptr<AudioBackend> backend, bool capturing) {
  auto& s = state();
  for (auto* source : s.sources) source->DropVoice();
  s.backend = std::move(backend);
  s.capturing = capturing;
}

void Audio::Start(const std::string& capturePath) {
  if (!capturePath.empty()) {
    // A capture needs no device: keep OpenAL from probing sound servers and cards (and
    // starting their threads) when it first initialises.
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    Replace(nullptr, false);  // one OpenAL context at a time
    Replace(OpenAlBackend::OpenCapture(capturePath), true);
    return;
  }
  Replace(nullptr, false);
  if (auto device = HasSoundOutput() ? OpenAlBackend::OpenDevice() : nullptr) {
    Replace(std::move(device), false);
  } else {
    Log::Info("no sound device: playing silently");
    Replace(std::make_unique<SilentBackend>(), false);
  }
}

void Audio::Stop() {
  Replace(std::make_unique<SilentBackend>(), false);
}

AudioBackend& Audio::Backend() {
  auto& s = state();
  if (!s.backend) s.backend = std::make_unique<SilentBackend>();
  return *s.backend;
}

bool Audio::IsCapturing() {
  return state().capturing;
}

const Transform* Audio::ListenerTransform() {
  for (auto* listener : state().listeners)
    if (listener->IsActiveAndEnabled()) return &listener->transform();
  return nullptr;
}

void Audio::Update(double seconds) {
  TraceSpan span("audio");
  const Transform* listener = ListenerTransform();
  for (auto* source : std::vector(state().sources)) source->Update(listener);
  Backend().Advance(seconds);
}

void Audio::Add(AudioSource* source) {
  state().sources.push_back(source);
}
void Audio::Remove(AudioSource* source) {
  std::erase(state().sources, source);
}
void Audio::Add(AudioListener* listener) {
  state().listeners.push_back(listener);
}
void Audio::Remove(AudioListener* listener) {
  std::erase(state().listeners, listener);
}

void Audio::RegisterComponents() {
  ContentBundle::SetDecoder(AssetType::AudioClip,
                            [](const std::string& name, std::string bytes, const ContentBundle::Sibling&) {
                              return std::shared_ptr<Asset>(AudioClip::Decode(name, bytes));
                            });
  ContentBundle::SetDecoder(AssetType::SoundBank, [](const std::string& name, std::string bytes,
                                                     const ContentBundle::Sibling& sibling) {
    return std::shared_ptr<Asset>(SoundBank::Parse(name, bytes, [&](const std::string& clip) {
      return AssetAs<AudioClip>(sibling(clip, AssetType::AudioClip));
    }));
  });
  ComponentRegistry::Register<AudioSource>("AudioSource");
  ComponentRegistry::Register<AudioListener>("AudioListener");
}

}  // namespace engine
