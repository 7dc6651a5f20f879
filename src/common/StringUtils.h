#pragma once
// utils::StringUtils: the scripts' helpers that split texts into numbers and turn
// date-times into text and back. A part that is not a number fails the whole call with
// std::invalid_argument; no partial result is returned.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace utils {

class StringUtils {
 public:
  // Splits at every character of `separator`; adjacent separators give empty parts, and an
  // empty part is not a number.
  static std::vector<int32_t> Str2numArr(std::string_view str, std::string_view separator);
  static std::vector<float> Str2floatArr(std::string_view str, std::string_view separator);
  // Reads the packed 64-bit form written as decimal text.
  static DateTime ConvertStr2DateTime(std::string_view str);
  static std::string ConvertDateTime2String(const DateTime& date);
  // 1970-01-01 00:00:00 plus that many whole seconds, unspecified kind (no time-zone shift).
  static DateTime ConvertSecond2DateTime(std::string_view str);
};

}  // namespace utils
