#pragma once
// The engine log: four levels and pluggable outputs. Any thread may write; outputs are
// called outside the log's lock, in the order they were added. The default output writes
// "[level] message" lines to stderr.

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class Log {
 public:
  using Output = std::function<void(LogLevel, std::string_view)>;

  static void Write(LogLevel level, std::string_view message);
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }

  // Returns an id for RemoveOutput.
  static int AddOutput(Output output);
  static void RemoveOutput(int id);
  // Turns the stderr output off or on (it is on at start).
  static void SetStderrEnabled(bool enabled);
  // Lowest level the stderr output prints (Debug at start: everything).
  static void SetStderrLevel(LogLevel level);
};

}  // namespace engine
