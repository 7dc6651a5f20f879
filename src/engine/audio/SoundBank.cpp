// Sound banks read from their stored JSON.

#include "engine/audio/SoundBank.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameFile.h"

namespace engine {
namespace {

// Builds a SoundBank from JSON text, with its clips already resolved through the caller's
// ClipSource. Parse hands the schema's findings to GameFile::Warn, then makes its own checks,
// which throw, so a caller gets a complete bank or an exception. Read handles the optional
// settings: a missing key gives the fallback, while a present one of the wrong type, null
// included, throws.
template <class T>
T Read(const nlohmann::json& json, const char* key, T fallback, bool (nlohmann::json::*is)() const noexcept) {
  auto it = json.find(key);
  if (it == json.end()) return fallback;
  // Tested before get, which would quietly convert: true would become 1 as a float.
  if (!((*it).*is)()) throw std::runtime_error(std::string("\"") + key + "\" has the wrong type");
  return it->get<T>();
}

}  // namespace

const Schema& SoundBank::FileSchema() {
  // Built once, on the first call, and shared by later ones.
  static const Schema bank =
      Schema()
          .Key("audioClips", Schema::ArrayOf(Schema::String()))
          .Key("isSpatial", Schema::Boolean())
          .Key("isLooping", Schema::Boolean())
          .Key("maxDistance", Schema::Number())
          .Key("minDistance", Schema::Number())
          .Key("volumeScale", Schema::Number())
          .Key("audioMixerGroup",
               Schema::Either(Schema::String(), [](const auto& v, const auto& path, auto& issues) {
                 if (!v.is_null()) issues.push_back({path, "must be a group name or null"});
               }));
  return bank;
}

std::shared_ptr<SoundBank> SoundBank::Parse(std::string name, std::string_view text,
                                            const ClipSource& clips) {
  auto json = GameFile::Parse(text, name);
  if (!json.is_object()) throw std::runtime_error("a sound bank is a JSON object");
  GameFile::Warn(name, FileSchema().Check(json));
  // Moves name away, so the calls that report under it come first.
  auto bank = std::make_shared<SoundBank>(std::move(name));
  auto list = json.find("audioClips");
  if (list == json.end() || !list->is_array())
    throw std::runtime_error("\"audioClips\" must list clip names");
  // Keeps the listed order and any duplicates; an empty list is accepted, but one unresolved name
  // rejects the whole bank.
  for (const auto& clipName : *list) {
    if (!clipName.is_string()) throw std::runtime_error("\"audioClips\" must list clip names");
    auto clip = clips(clipName.get<std::string>());
    if (!clip) throw std::runtime_error("no audio clip " + clipName.get<std::string>() + " for the bank");
    bank->audioClips.push_back(std::move(clip));
  }
  bank->isSpatial = Read(json, "isSpatial", false, &nlohmann::json::is_boolean);
  bank->isLooping = Read(json, "isLooping", false, &nlohmann::json::is_boolean);
  // The fallback's type picks T: a plain 100 would make it int and cut 2.5 to 2.
  bank->maxDistance = Read(json, "maxDistance", 100.0f, &nlohmann::json::is_number);
  bank->minDistance = Read(json, "minDistance", 10.0f, &nlohmann::json::is_number);
  bank->volumeScale = Read(json, "volumeScale", 1.0f, &nlohmann::json::is_number);
  // Comes last, so a bank rejected above adds no group to the process-wide table.
  if (auto group = json.find("audioMixerGroup"); group != json.end() && !group->is_null()) {
    if (!group->is_string()) throw std::runtime_error("\"audioMixerGroup\" must be a group name or null");
    bank->audioMixerGroup = MixerGroup::Named(group->get<std::string>());
  }
  return bank;
}

}  // namespace engine
