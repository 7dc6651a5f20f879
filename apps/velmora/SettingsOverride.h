#pragma once
// `--set NAME=VALUE`: build settings by name, with their types.

#include <string>

namespace cli {

// Throws std::invalid_argument for an unknown name or a value of the wrong type.
void ApplySetting(const std::string& assignment);

}  // namespace cli
