#include "SettingsOverride.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <stdexcept>
#include <string_view>

#include "ArgParser.h"
#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "sdk/DesktopRewardedAds.h"
#include "sdk/Setting.h"

namespace cli {
namespace {

struct Setting {
  std::string name;
  std::string type;
  std::function<std::string()> current;
  std::function<void(const std::string&)> set;  // throws UsageError saying what it expects
  bool isPath = false;
};

Setting Int(std::string name, int32_t& field) {
  return {std::move(name), "integer", [&field] { return std::to_string(field); },
          [&field](const std::string& v) {
            int32_t value = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
            if (ec != std::errc() || end != v.data() + v.size()) throw UsageError("expects a whole number");
            field = value;
          }};
}

Setting Bool(std::string name, bool& field) {
  return {std::move(name), "true|false", [&field] { return field ? "true" : "false"; },
          [&field](const std::string& v) {
            if (v != "true" && v != "false") throw UsageError("expects true or false");
            field = v == "true";
          }};
}

Setting Text(std::string name, std::string& field) {
  return {std::move(name), "text", [&field] { return field; }, [&field](const std::string& v) { field = v; }};
}

// A folder path of CommonConfigs: computed from the engine's folders the first time it is
// read, so its default is shown as that rule rather than read (which would fix it early).
Setting Path(std::string name, std::string& (*field)(), std::string rule) {
  return {std::move(name), "path", [rule] { return rule; }, [field](const std::string& v) { field() = v; },
          true};
}

// One of a fixed set of words; `apply` gets the index of the word.
Setting Choice(std::string name, std::vector<std::string> words, std::function<std::string()> current,
               std::function<void(size_t)> apply) {
  std::string type;
  for (const auto& w : words) type += (type.empty() ? "" : "|") + w;
  return {std::move(name), type, std::move(current), [words, type, apply](const std::string& v) {
            for (size_t i = 0; i < words.size(); ++i)
              if (v == words[i]) return apply(i);
            throw UsageError("expects one of " + type);
          }};
}

// Whether a value has a setting's form; a value that cannot work is refused when it is set,
// not when the game first reads it.
using FormCheck = std::function<bool(const std::string&)>;

bool IsPort(std::string_view text) {
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  return ec == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535;
}

// HOST:PORT, the host a name, an IPv4 address or a bracketed IPv6 address.
bool IsHostAndPort(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || !IsPort(text.substr(colon + 1))) return false;
  const std::string_view host = text.substr(0, colon);
  if (host.front() == '[') return host.size() > 2 && host.back() == ']';
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

// http://HOST:PORT or https://HOST:PORT, with a path after it or not.
bool IsHttpAddress(std::string_view text) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!text.starts_with(scheme)) continue;
    std::string_view rest = text.substr(scheme.size());
    return IsHostAndPort(rest.substr(0, rest.find('/')));
  }
  return false;
}

// One of the words of a form such as "first|none".
FormCheck OneOf(std::string form) {
  return [form](const std::string& v) {
    if (v.empty() || v.find('|') != std::string::npos) return false;
    return ("|" + form + "|").find("|" + v + "|") != std::string::npos;
  };
}

bool IsSeconds(const std::string& v) {
  return sdk::ParseSeconds(v).has_value();
}

bool IsFillScript(const std::string& v) {
  try {
    sdk::DesktopRewardedAds::ParseFillScript(v);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

Setting Address(std::string name, std::string form, std::string fallback, FormCheck check = nullptr) {
  return {name, form,
          [name, fallback] {
            const std::string value = engine::Application::Setting(name);
            return value.empty() ? fallback : value;
          },
          [name, form, check](const std::string& v) {
            if (check && !check(v)) throw UsageError("expects " + form);
            engine::Application::SetSetting(name, v);
          }};
}

// A secret: settable, but its value is never printed.
Setting Secret(std::string name) {
  return {name, "text", [] { return std::string("(data/platform.json; never shown)"); },
          [name](const std::string& v) { engine::Application::SetSetting(name, v); }};
}

const std::vector<Setting>& Settings() {
  using engine::NetworkReachability;
  static const std::vector<std::string> kReachability{"NotReachable", "ViaCarrier", "ViaLocalArea"};
  static const std::vector<std::string> kTimesOfDay{"day", "dusk", "night", "sunrise"};
  static const std::vector<Setting> table = {
      Int("versionnum", CommonConfigs::versionnum),
      Int("gameid", CommonConfigs::gameid),
      Int("mainVersionCode", CommonConfigs::mainVersionCode),
      Int("gameVersionCode", CommonConfigs::gameVersionCode),
      Int("gameResVersionCode", CommonConfigs::gameResVersionCode),
      Bool("IsDebug", CommonConfigs::IsDebug),
      Text("platformName", CommonConfigs::platformName),
      Text("channelName", CommonConfigs::channelName),
      Choice(
          "loadAssetMode", {"Editor", "AssetBundler"},
          [] { return CommonConfigs::loadAssetMode == AssetLoadMode::Editor ? "Editor" : "AssetBundler"; },
          [](size_t i) {
            CommonConfigs::loadAssetMode = i == 0 ? AssetLoadMode::Editor : AssetLoadMode::AssetBundler;
          }),
      Bool("isABEncrypt", CommonConfigs::isABEncrypt),
      Bool("isUseLocal", CommonConfigs::isUseLocal),
      Path("gameResPath", &CommonConfigs::gameResPath, "GAME_DIR/data/Res"),
      Path("gameDataFilePath", &CommonConfigs::gameDataFilePath, "DATA/StreamingAssets/db_train.json"),
      Path("gameDataDirectory", &CommonConfigs::gameDataDirectory, "DATA/StreamingAssets"),
      Path("StreamingAssetABRootPath", &CommonConfigs::StreamingAssetABRootPath,
           "GAME_DIR/packaged/PLATFORM"),
      Path("StreamingAssetManifestPath", &CommonConfigs::StreamingAssetManifestPath,
           "GAME_DIR/packaged/PLATFORM/PLATFORM"),
      Path("gameDataAssetABRootPath", &CommonConfigs::gameDataAssetABRootPath, "DATA/PLATFORM"),
      Path("gameDataAssetManifestPath", &CommonConfigs::gameDataAssetManifestPath, "DATA/PLATFORM/PLATFORM"),
      // The runner's own: the server addresses the scripts read, and network reachability.
      Address("contentUrl", "http://HOST:PORT", "(serves GAME_DIR/server when there is one)", IsHttpAddress),
      // HTTPS servers (content and statistics) are checked against the system's certificates
      // and those of this file, for a private CA.
      Address("caFile", "PATH", "(the system's certificates only)"),
      Address("loginServer", "HOST:PORT", "(a development login and game server)", IsHostAndPort),
      Choice(
          "internetReachability", kReachability,
          [] { return kReachability[static_cast<size_t>(engine::Application::InternetReachability())]; },
          [](size_t i) {
            engine::Application::SetInternetReachability(static_cast<NetworkReachability>(i));
          }),
      // The platform services' settings, read by name when a service starts; without them the
      // game's data/platform.json gives the values.
      Address("statsServer", "http://HOST:PORT", "(a development statistics server)", IsHttpAddress),
      Secret("activationSecret"),
      Secret("adSdkKey"),
      Address("adUnitId", "text", "(data/platform.json)"),
      Address("adFill", "ok|fail[,ok|fail...]", "ok", IsFillScript),
      Address("adDuration", "seconds", "5", IsSeconds),
      Address("analyticsReady", "ok|missing|disabled|update|unavailable", "ok",
              OneOf("ok|missing|disabled|update|unavailable")),
      Address("analyticsDelay", "seconds", "0", IsSeconds),
      Address("signIn", "ok|failed|canceled", "ok", OneOf("ok|failed|canceled")),
      Address("userName", "text", "(the stand-in's player name)"),
      Address("savedGamePicker", "first|none", "first", OneOf("first|none")),
      // The time of day the map's day/night colouring starts at.
      Choice(
          "timeOfDay", kTimesOfDay,
          [] {
            const std::string value = engine::Application::Setting("timeOfDay");
            return value.empty() ? std::string("day") : value;
          },
          [](size_t i) { engine::Application::SetSetting("timeOfDay", kTimesOfDay[i]); }),
  };
  return table;
}

}  // namespace

void ApplySettings(const std::vector<std::string>& assignments) {
  std::vector<std::pair<const Setting*, std::string>> parsed;
  for (const auto& assignment : assignments) {
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("--set needs NAME=VALUE, not '" + assignment + "'");
    const std::string name = assignment.substr(0, eq);
    const Setting* found = nullptr;
    std::vector<std::string> names;
    for (const auto& s : Settings()) {
      names.push_back(s.name);
      if (s.name == name) found = &s;
    }
    if (!found)
      throw UsageError("--set: unknown setting '" + name + "'" + DidYouMean(name, names) +
                       "; velmora run --list-settings lists them");
    parsed.emplace_back(found, assignment.substr(eq + 1));
  }
  for (bool paths : {false, true})
    for (const auto& [setting, value] : parsed) {
      if (setting->isPath != paths) continue;
      try {
        setting->set(value);
      } catch (const UsageError& e) {
        throw UsageError("--set " + setting->name + " " + e.what() + ", not '" + value + "'");
      }
    }
}

void ListSettings(std::ostream& out) {
  // Each column as wide as its longest entry and two spaces, so that no two run together.
  size_t nameWidth = 4, typeWidth = 4;
  for (const auto& s : Settings()) {
    nameWidth = std::max(nameWidth, s.name.size());
    typeWidth = std::max(typeWidth, s.type.size());
  }
  const auto row = [&](const std::string& name, const std::string& type, const std::string& value) {
    out << std::left << std::setw(static_cast<int>(nameWidth + 2)) << name
        << std::setw(static_cast<int>(typeWidth + 2)) << type << value << "\n";
  };
  row("NAME", "TYPE", "DEFAULT");
  for (const auto& s : Settings()) row(s.name, s.type, s.current());
}

}  // namespace cli
