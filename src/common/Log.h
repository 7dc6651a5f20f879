#pragma once
// GM::Log: the host's logging facade over the engine log. Each level has a public switch,
// all off at start; a call whose switch is off does not even turn its message into text.
// Debug lines go out at the engine's information level, as information lines do.

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/Log.h"

namespace GM {

class Log {
 public:
  static inline bool isLogInfo = false;
  static inline bool isLogDebug = false;
  static inline bool isLogError = false;
  static inline bool isLogWarning = false;

  template <class T>
  static void i(const T& message) {
    if (isLogInfo) engine::Log::Write(engine::LogLevel::Info, Text(message));
  }
  template <class T>
  static void d(const T& message) {
    if (isLogDebug) engine::Log::Write(engine::LogLevel::Info, Text(message));
  }
  template <class T>
  static void e(const T& message) {
    if (isLogError) engine::Log::Write(engine::LogLevel::Error, Text(message));
  }
  template <class T>
  static void w(const T& message) {
    if (isLogWarning) engine::Log::Write(engine::LogLevel::Warning, Text(message));
  }

 private:
  template <class T>
  static std::string Text(const T& message) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      return std::string(std::string_view(message));
    } else {
      std::ostringstream out;
      out << message;
      return out.str();
    }
  }
};

}  // namespace GM
