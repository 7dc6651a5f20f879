#pragma once
// `--set NAME=VALUE`: the build settings of CommonConfigs and the runner's own settings by
// name, with their types and current values.

#include <ostream>
#include <string>
#include <vector>

namespace cli {

// Applies `NAME=VALUE` assignments in order, the folder paths after all others (so that a
// path computed from the platform name sees the platform set beside it). Throws UsageError
// for a malformed assignment, an unknown name (with the nearest known one) or a value of the
// wrong type.
void ApplySettings(const std::vector<std::string>& assignments);

// Every name --set accepts, with its type and current value, one a line.
void ListSettings(std::ostream& out);

}  // namespace cli
