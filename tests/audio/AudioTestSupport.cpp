/*
 * Builds sound for the audio tests and measures what comes back. ToneSamples makes the raw sine
 * that Tone wraps as a clip and WriteToneWav stores on disk, while Capture::Read turns a recorded
 * file into two channel vectors for Peak and Frequency to scan by time window. Scene resets the
 * global world, audio and time state, wires one BankLoader into the asset manager and drives audio
 * from the player's render hook. Banks registered through AddBank are found later by path, at once
 * or after a set number of frames.
 */
#include "AudioTestSupport.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "assets/PathUtils.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"

namespace audiotest {

std::vector<float> ToneSamples(double hz, double seconds, double amplitude, int rate) {
  const auto n = static_cast<size_t>(seconds * rate);
  // The fade length in samples: 0.01 * 22050 gives 220.5. A tone shorter than two fades never
  // reaches its full amplitude.
  const double fade = 0.01 * rate;
  std::vector<float> samples(n);
  for (size_t i = 0; i < n; ++i) {
    // The smallest of the three wins: a rise from 0, the plateau at 1, or the fall. Because i
    // stays below n, the unsigned n - i is at least 1 and cannot wrap.
    const double edge = std::min({1.0, i / fade, (n - i) / fade});
    samples[i] = static_cast<float>(amplitude * edge * std::sin(2 * std::numbers::pi * hz * i / rate));
  }
  return samples;
}

std::shared_ptr<engine::AudioClip> Tone(const std::string& name, double hz, double seconds,
                                        double amplitude) {
  // The 22050 here must match the default rate of ToneSamples, since a different value would shift
  // the pitch.
  return std::make_shared<engine::AudioClip>(name, 1, 22050, ToneSamples(hz, seconds, amplitude));
}

void WriteToneWav(const fs::path& path, double hz, double seconds, double amplitude) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  fs::create_directories(path.parent_path());
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  auto samples = ToneSamples(hz, seconds, amplitude);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

std::shared_ptr<engine::SoundBank> Bank(const std::string& name,
                                        std::vector<std::shared_ptr<engine::AudioClip>> clips, bool looping) {
  auto bank = std::make_shared<engine::SoundBank>(name);
  bank->audioClips = std::move(clips);
  bank->isLooping = looping;
  return bank;
}

Capture Capture::Read(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::vector<float> both(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(file, both.data(), info.frames);
  sf_close(file);
  Capture capture;
  capture.rate = info.samplerate;
  capture.frames = static_cast<size_t>(info.frames);
  // Samples are interleaved, so each step covers one frame. A mono file has no second sample, and
  // its left one is then copied to the right.
  for (size_t i = 0; i < both.size(); i += static_cast<size_t>(info.channels)) {
    capture.left.push_back(both[i]);
    capture.right.push_back(both[i + (info.channels > 1 ? 1 : 0)]);
  }
  return capture;
}

float Capture::Peak(double from, double to, bool ofRight) const {
  const auto& samples = ofRight ? right : left;
  float peak = 0;
  // Seconds become sample indices, so 0.1 s at 44100 Hz is 4410. A window running past the
  // recording is cut to its length, and an empty one gives 0.
  for (auto i = static_cast<size_t>(from * rate);
       i < std::min(samples.size(), static_cast<size_t>(to * rate)); ++i)
    peak = std::max(peak, std::abs(samples[i]));
  return peak;
}

double Capture::Frequency(double from, double to) const {
  const auto begin = static_cast<size_t>(from * rate),
             end = std::min(left.size(), static_cast<size_t>(to * rate));
  size_t first = 0, last = 0, crossings = 0;
  for (size_t i = begin + 1; i < end; ++i)
    if (left[i - 1] < 0 && left[i] >= 0) {
      // Crossings at 100, 210 and 321 span two periods in 221 samples, which at 44100 Hz gives 2 *
      // 44100 / 221, about 399 Hz. Fewer than two crossings hold no full period and give 0.
      if (crossings++ == 0) first = i;
      last = i;
    }
  return crossings < 2 ? 0 : (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

engine::Routine BankLoader::LoadAssetAsync(std::string abName, engine::AssetType type, Callback callback) {
  // Counts asynchronous requests alone; direct calls to LoadAsset leave it unchanged. The lookup
  // runs after the wait, so a bank added meanwhile is still found, and an unknown path passes null
  // to the callback.
  ++requests;
  for (int i = 0; i < asyncFrames; ++i) co_await engine::Wait::NextFrame();
  callback(LoadAsset(abName, type));
}

std::shared_ptr<engine::Asset> BankLoader::LoadAsset(const std::string& abName, engine::AssetType type) {
  auto it = banks.find(abName);
  if (it == banks.end() || type != engine::AssetType::SoundBank) return nullptr;
  return it->second;
}

Scene::Scene(bool withCamera) {
  engine::World::Get().Reset();
  engine::Audio::Stop();
  engine::Time::timeScale = 1;
  auto managers = engine::SceneObject::Create("Managers");
  auto* assets = managers->AddComponent<AssetManager>();
  // Both slots share one loader, so a test gets the same banks whichever slot the manager reads.
  assets->editorLoader = loader;
  assets->abLoader = loader;
  audio = managers->AddComponent<AudioManager>();
  if (withCamera) {
    auto camera = engine::SceneObject::Create("Camera");
    camera->SetTag("MainCamera");
    auto child = engine::SceneObject::Create("Ear");
    child->transform().SetParent(&camera->transform());
    ear = child.get();
  }
  player.AddRenderHook([] { engine::Audio::Update(engine::Time::unscaledDeltaTime); });
  player.Step();
}

Scene::~Scene() {
  // These statics outlive the scene and would leak into the next test. The members are destroyed
  // after this body, so player and loader still exist during the reset.
  AudioManager::randomIndex = nullptr;
  engine::Time::timeScale = 1;
  engine::World::Get().Reset();
  engine::Audio::Stop();
}

void Scene::Step(int frames) {
  for (int i = 0; i < frames; ++i) player.Step();
}

void Scene::AddBank(const std::string& name, std::shared_ptr<engine::SoundBank> bank) {
  // The key goes through GetAudioPath because LoadAsset looks banks up by path, not by bare name.
  loader->banks[PathUtils::GetAudioPath(name)] = std::move(bank);
}

}  // namespace audiotest
