#pragma once
// AudioConfig: a data component naming the sound of a scene object and its kind ("AudioConfig"
// in scene files, fields "audioName" and "audioType", a number or a value name). The host only
// carries it; the scripts read it.

#include <string>

#include "audio/AudioType.h"
#include "engine/Component.h"
#include "engine/ComponentFields.h"

class AudioConfig : public engine::Component {
 public:
  std::string audioName;
  AudioType audioType = AudioType::Default;

  void Configure(const nlohmann::json& fields) override;
  std::shared_ptr<engine::Component> Clone() const override;
  static std::vector<std::string> SceneKeys() { return Fields().Keys(); }

  // Both are script-visible; "audioType" is a number or a value name in scene files.
  static const engine::ComponentFields<AudioConfig, std::string, AudioType>& Fields();
};
