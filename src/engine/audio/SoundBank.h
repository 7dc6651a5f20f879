#pragma once
// Sound banks: a data asset of clips to choose from and the settings of the source that plays
// them. A bundle stores a bank as JSON naming clip assets of the same bundle:
//
//   {"audioClips": ["bgm_a.ogg", "bgm_b.ogg"], "isSpatial": false, "maxDistance": 100,
//    "minDistance": 10, "volumeScale": 1, "isLooping": true, "audioMixerGroup": "Music"}
//
// Every key but "audioClips" is optional (the defaults below); "audioMixerGroup" may be null.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/MixerGroup.h"

namespace engine {

class Schema;

class SoundBank : public Asset {
 public:
  static constexpr AssetType kType = AssetType::SoundBank;

  // The clip asset of that name, or nothing.
  using ClipSource = std::function<std::shared_ptr<AudioClip>(const std::string&)>;

  explicit SoundBank(std::string name) : Asset(std::move(name), kType) {}
  // Throws std::runtime_error when the JSON is malformed or names a clip that clips lacks.
  static std::shared_ptr<SoundBank> Parse(std::string name, std::string_view json, const ClipSource& clips);
  // A bank file; Parse warns about the keys it does not read.
  static const Schema& FileSchema();

  std::vector<std::shared_ptr<AudioClip>> audioClips;
  bool isSpatial = false;
  float maxDistance = 100;
  float minDistance = 10;
  float volumeScale = 1;
  bool isLooping = false;
  std::shared_ptr<MixerGroup> audioMixerGroup;

 protected:
  void ReleaseData() override { audioClips.clear(); }
};

}  // namespace engine
