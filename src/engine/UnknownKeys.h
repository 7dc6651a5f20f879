#pragma once
// Keys of a game file that the host does not read: most often a misspelt key, which would
// otherwise leave its value unset without a word. Each is a warning naming the file and the
// line; a strict run fails on them.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UnknownKeys {
 public:
  // `text` is the file's text, searched for the line of the key's first `"key":`.
  static void Report(const std::string& file, std::string_view text, const std::string& key,
                     const std::string& where);
  // "FILE line N: unknown key "KEY" in WHERE", in the order reported.
  static std::vector<std::string> Reported();
};

}  // namespace engine
