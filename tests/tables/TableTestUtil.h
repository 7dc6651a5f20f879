#pragma once
// Helpers of the table tests: little-endian byte building, files made from a body, and a
// logger output that records its lines.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tables/Logger.h"
#include "tables/TableWriter.h"

namespace table::test {

// Bytes written by hand, for layouts the writer would never produce.
class Bytes {
 public:
  Bytes& I32(int32_t v) { return Raw(&v, 4); }
  Bytes& I64(int64_t v) { return Raw(&v, 8); }
  Bytes& F32(float v) { return Raw(&v, 4); }
  Bytes& U8(uint8_t v) { return Raw(&v, 1); }
  Bytes& Str(std::string_view s) {
    I32(static_cast<int32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) { return Raw(more.data(), more.size()); }
  std::vector<uint8_t> bytes;
};

// A whole file: a valid header (build id `buildId`, digest of `body`) and then `body`.
inline std::vector<uint8_t> FileWithBody(const std::vector<uint8_t>& body,
                                         std::string_view buildId = "d41d8cd98f00b204e9800998ecf8427e") {
  Bytes file;
  file.Str("TT").I32(4).Str(buildId).Str(Digest(body)).Append(body);
  return file.bytes;
}

struct LoggedLine {
  Logger::Level level;
  std::string text;
  bool operator==(const LoggedLine&) const = default;
};

inline void Record(Logger& logger, std::vector<LoggedLine>& lines) {
  logger.AddOutput([&lines](Logger::Level level, std::string_view text) {
    lines.push_back({level, std::string(text)});
  });
}

}  // namespace table::test
