/*
 * Changes build and runner settings by name from NAME=VALUE text. A table maps each name to a
 * setter, a function that checks the text and then writes a CommonConfigs field or calls
 * engine::Application. ApplySetting splits the text, looks up the setter and adds the setting's
 * name and value to the error a setter throws. The settings are shared by the whole process, so a
 * change holds for all code that reads them afterwards.
 */
#include "SettingsOverride.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>

#include "common/CommonConfigs.h"
#include "engine/Application.h"

namespace cli {
namespace {

using Setter = std::function<void(const std::string&)>;

// The returned function keeps a reference to the field, not a copy, so the field has to outlive
// it; the table passes only CommonConfigs fields.
Setter Int(int32_t& field) {
  return [&field](const std::string& v) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // Two tests are needed: 3000000000 sets ec as out of range, while "12x" parses as 12 without
    // an error but stops before the x. "-5" is accepted; "+5" and " 5" are not. The field is
    // written only after both tests, so a bad value leaves it unchanged.
    if (ec != std::errc() || end != v.data() + v.size()) throw std::invalid_argument("expects a whole number");
    field = value;
  };
}

Setter Bool(bool& field) {
  return [&field](const std::string& v) {
    // The match is exact: "True", "1" and an empty text are refused.
    if (v != "true" && v != "false") throw std::invalid_argument("expects true or false");
    field = v == "true";
  };
}

Setter Text(std::string& field) {
  // Takes any text, an empty one included, so "channelName=" clears the field.
  return [&field](const std::string& v) { field = v; };
}

// The table is built once, on the first call, and shared by later lookups. A new setting needs
// only an entry here.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      {"versionnum", Int(CommonConfigs::versionnum)},
      {"gameid", Int(CommonConfigs::gameid)},
      {"mainVersionCode", Int(CommonConfigs::mainVersionCode)},
      {"gameVersionCode", Int(CommonConfigs::gameVersionCode)},
      {"gameResVersionCode", Int(CommonConfigs::gameResVersionCode)},
      {"IsDebug", Bool(CommonConfigs::IsDebug)},
      {"platformName", Text(CommonConfigs::platformName)},
      {"channelName", Text(CommonConfigs::channelName)},
      {"loadAssetMode",
       [](const std::string& v) {
         // The mode may be given by name or by number.
         if (v == "Editor" || v == "0")
           CommonConfigs::loadAssetMode = AssetLoadMode::Editor;
         else if (v == "AssetBundler" || v == "1")
           CommonConfigs::loadAssetMode = AssetLoadMode::AssetBundler;
         else
           throw std::invalid_argument("expects Editor or AssetBundler");
       }},
      {"isABEncrypt", Bool(CommonConfigs::isABEncrypt)},
      // The runner's own: server addresses the scripts read, and network reachability.
      {"contentUrl", [](const std::string& v) { engine::Application::SetSetting("contentUrl", v); }},
      {"loginServer", [](const std::string& v) { engine::Application::SetSetting("loginServer", v); }},
      {"internetReachability",
       [](const std::string& v) {
         using engine::NetworkReachability;
         if (v == "NotReachable")
           engine::Application::SetInternetReachability(NetworkReachability::NotReachable);
         else if (v == "ViaCarrier")
           engine::Application::SetInternetReachability(NetworkReachability::ViaCarrier);
         else if (v == "ViaLocalArea")
           engine::Application::SetInternetReachability(NetworkReachability::ViaLocalArea);
         else
           throw std::invalid_argument("expects NotReachable, ViaCarrier or ViaLocalArea");
       }},
      {"isUseLocal", Bool(CommonConfigs::isUseLocal)},
      // The time of day the map's day/night colouring starts at.
      {"timeOfDay",
       [](const std::string& v) {
         // SetSetting receives plain text, so a misspelt value is caught here instead of being
         // stored.
         if (v != "day" && v != "dusk" && v != "night" && v != "sunrise")
           throw std::invalid_argument("expects day, dusk, night or sunrise");
         engine::Application::SetSetting("timeOfDay", v);
       }},
  };
  return table;
}

}  // namespace

void ApplySetting(const std::string& assignment) {
  // Only the first equals sign splits: "channelName=a=b" sets the value "a=b". An empty name is
  // refused, while an empty value goes on to the setter.
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) throw std::invalid_argument("--set needs NAME=VALUE, not '" + assignment + "'");
  std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  auto it = setters().find(name);
  if (it == setters().end()) throw std::invalid_argument("--set: unknown setting '" + name + "'");
  try {
    it->second(value);
  } catch (const std::invalid_argument& e) {
    // A setter knows only what it expects, so the full message is put together here: "--set
    // IsDebug expects true or false, not 'yes'".
    throw std::invalid_argument("--set " + name + " " + e.what() + ", not '" + value + "'");
  }
}

}  // namespace cli
