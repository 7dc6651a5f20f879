#include "sdk/Setting.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/Log.h"

namespace sdk {
namespace {

std::string ShippedDefault(const std::string& name) {
  std::filesystem::path path = std::filesystem::path(engine::Application::AppDataPath()) / "platform.json";
  std::ifstream in(path);
  if (!in) return {};
  try {
    auto defaults = nlohmann::json::parse(in);
    auto it = defaults.find(name);
    // A value of another JSON type, such as a bare 5, counts as absent; it has to be written "5".
    if (it != defaults.end() && it->is_string()) return it->get<std::string>();
  } catch (const nlohmann::json::parse_error& e) {
    // Only the place: the parser's message quotes the text, which holds keys and secrets.
    engine::Log::Error(path.string() + " is not valid JSON (at byte " + std::to_string(e.byte) + ")");
  }
  return {};
}

}  // namespace

std::string Setting(const std::string& name) {
  std::string value = engine::Application::Setting(name);
  return value.empty() ? ShippedDefault(name) : value;
}

std::optional<double> ParseSeconds(const std::string& text) {
  size_t used = 0;
  double seconds = -1;
  try {
    seconds = std::stod(text, &used);
  } catch (const std::exception&) {
  }
  if (text.empty() || used != text.size() || !(seconds >= 0)) return std::nullopt;
  return seconds;
}

double SecondsSetting(const std::string& name, double fallback) {
  std::string text = Setting(name);
  if (text.empty()) return fallback;
  auto seconds = ParseSeconds(text);
  if (!seconds) throw std::invalid_argument("setting " + name + " expects seconds, not '" + text + "'");
  return *seconds;
}

}  // namespace sdk
