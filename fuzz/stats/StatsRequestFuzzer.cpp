// Fuzzes the statistics server's handling of one request: the input's first line is the path,
// the rest the body. Every input must be answered 200, 400 or 413 without a crash; a body that
// is accepted must be stored as a JSON object that reads back, with any secret redacted, and
// the report line must be the stored record's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/StatsRequests.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string path =
      newline == std::string::npos ? "/stat.Events/PlayerEvent" : input.substr(0, newline);
  const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);

  std::string line;
  StatsRequests requests(":memory:", 200, -1, [&line](const std::string& text) { line = text; });
  const int status = requests.Accept(path, body);
  Check(status == 200 || status == 400 || status == 413, "an unexpected status");
  const auto records = requests.Records();
  Check(records.size() == 1, "one record per request");
  Check(line == StatsRequests::Describe(records[0]), "the report line is the stored record's");
  if (status == 200) {
    auto stored = nlohmann::ordered_json::parse(records[0].body, nullptr, false);
    Check(stored.is_object(), "an accepted body is stored as an object");
    if (stored.contains("secret")) Check(stored["secret"] == "<redacted>", "the secret is redacted");
  }
  return 0;
}
