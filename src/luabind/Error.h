#pragma once
// Errors of the binding layer: a script error seen by the host, and a value of the wrong kind
// where a bound member expects a parameter.

#include <stdexcept>
#include <string>

namespace luabind {

// A script failed. what() is Lua's message (with the script's file:line); Traceback() the
// stack at the point of failure.
class Error : public std::runtime_error {
 public:
  Error(const std::string& message, std::string traceback)
      : std::runtime_error(message), traceback_(std::move(traceback)) {}
  const std::string& Traceback() const { return traceback_; }

 private:
  std::string traceback_;
};

// Thrown by a conversion while a bound member reads its arguments; the trampoline turns it
// into a script error naming the member, the argument and what was expected.
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(int index, const std::string& expected)
      : std::runtime_error(expected + " expected"), index_(index), expected_(expected) {}
  int Index() const { return index_; }
  const std::string& Expected() const { return expected_; }

 private:
  int index_;
  std::string expected_;
};

}  // namespace luabind
