#pragma once
// What the audio tests share: tones as clips and as WAV files, captured WAV files read back
// and measured, a bank loader that serves banks by path with a chosen delay, and a scene
// with the managers and a "MainCamera"-tagged camera whose child carries the sources.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetManager.h"
#include "assets/IAssetLoader.h"
#include "audio/AudioManager.h"
#include "engine/Player.h"
#include "engine/audio/SoundBank.h"

namespace audiotest {

namespace fs = std::filesystem;

// A mono sine tone with 10 ms fades at both ends.
std::vector<float> ToneSamples(double hz, double seconds, double amplitude, int rate = 22050);
std::shared_ptr<engine::AudioClip> Tone(const std::string& name, double hz, double seconds,
                                        double amplitude = 0.5);
void WriteToneWav(const fs::path& path, double hz, double seconds, double amplitude = 0.5);
std::shared_ptr<engine::SoundBank> Bank(const std::string& name,
                                        std::vector<std::shared_ptr<engine::AudioClip>> clips,
                                        bool looping = false);

// A captured 16-bit stereo file, samples in -1..1.
struct Capture {
  int rate = 0;
  size_t frames = 0;
  std::vector<float> left, right;

  static Capture Read(const fs::path& path);
  // Peak of |sample| over [from, to) seconds, of the left channel or the right one.
  float Peak(double from, double to, bool ofRight = false) const;
  // The frequency of a steady tone over [from, to) seconds, from its rising zero crossings.
  double Frequency(double from, double to) const;
};

// Serves banks by asset path; asynchronous loads call back after `asyncFrames` frames.
class BankLoader : public IAssetLoader {
 public:
  std::map<std::string, std::shared_ptr<engine::SoundBank>> banks;
  int asyncFrames = 2;
  int requests = 0;

  engine::Routine LoadAssetAsync(std::string abName, engine::AssetType type, Callback callback) override;
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& abName, engine::AssetType type) override;
  void UnloadAsset(const std::string&) override {}
};

// A fresh world with "Managers" (AssetManager on a BankLoader, AudioManager), "Camera" tagged
// "MainCamera" with the child "Ear" unless withCamera is false, and a player whose frames
// update the audio system; one frame has run.
class Scene {
 public:
  explicit Scene(bool withCamera = true);
  ~Scene();

  void Step(int frames = 1);
  void AddBank(const std::string& name, std::shared_ptr<engine::SoundBank> bank);

  engine::Player player{engine::Player::Settings{60, false}};
  std::shared_ptr<BankLoader> loader = std::make_shared<BankLoader>();
  AudioManager* audio = nullptr;
  engine::SceneObject* ear = nullptr;
};

}  // namespace audiotest
