#pragma once
// The platform services' settings by name: the runner's `--set NAME=VALUE` first, then the
// defaults the game ships in its app data folder (platform.json, one object of strings), so
// that keys and secrets live in settings rather than in code. Empty when neither has it.

#include <optional>
#include <string>

namespace sdk {

std::string Setting(const std::string& name);
// A setting read as seconds; `fallback` when unset. Throws std::invalid_argument when set but
// not a non-negative number.
double SecondsSetting(const std::string& name, double fallback);
// A non-negative number of seconds ("2", "0.5"); nothing for any other text.
std::optional<double> ParseSeconds(const std::string& text);

}  // namespace sdk
