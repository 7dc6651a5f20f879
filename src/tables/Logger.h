#pragma once
// table::Logger: the table logger each table-set root owns. It formats a line and hands it
// with its level to every output, in the order they were added; with no output (as the
// host leaves it) lines go nowhere.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace table {

class Logger {
 public:
  enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };
  using Output = std::function<void(Level, std::string_view)>;

  void AddOutput(Output output) { outputs_.push_back(std::move(output)); }

  template <class... Args>
  void Write(Level level, fmt::format_string<Args...> format, Args&&... args) const {
    if (outputs_.empty()) return;
    const std::string text = fmt::format(format, std::forward<Args>(args)...);
    for (const auto& output : outputs_) output(level, text);
  }

 private:
  std::vector<Output> outputs_;
};

}  // namespace table
