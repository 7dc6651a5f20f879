/*
 * Reads, copies and exposes a small data component through one field table, so a field added to
 * that table is covered by scene loading, cloning and the script binding alike.
 */
#include "audio/AudioConfig.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

// Whatever matches no case falls through to the throw: 4, -1, 1.0 (not an integer in JSON) or
// "shop" (case matters).
AudioType TypeFrom(const nlohmann::json& value, const char*) {
  if (value.is_number_integer()) {
    const int n = value.get<int>();
    if (n >= 0 && n <= 3) return static_cast<AudioType>(n);
  } else if (value.is_string()) {
    const auto name = value.get<std::string>();
    if (name == "Default") return AudioType::Default;
    if (name == "Zone") return AudioType::Zone;
    if (name == "Shop") return AudioType::Shop;
    if (name == "TicketOffice") return AudioType::TicketOffice;
  }
  throw std::invalid_argument(
      "AudioConfig: \"audioType\" must be Default, Zone, Shop, TicketOffice or 0 to 3");
}

}  // namespace

// Built once, on the first call, and shared by every instance.
const engine::ComponentFields<AudioConfig, std::string, AudioType>& AudioConfig::Fields() {
  static const engine::ComponentFields fields(
      engine::Field("audioName", &AudioConfig::audioName),
      engine::Field("audioType", &AudioConfig::audioType, engine::FieldUse::SceneAndScript, &TypeFrom));
  return fields;
}

void AudioConfig::Configure(const nlohmann::json& fields) {
  Fields().Read(fields, *this);
}

// Copies just the fields in the table.
std::shared_ptr<engine::Component> AudioConfig::Clone() const {
  auto copy = std::make_shared<AudioConfig>();
  Fields().Copy(*this, *copy);
  return copy;
}
