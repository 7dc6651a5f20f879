// Number parsing follows the platform's integer and float parsers: surrounding white space
// and a leading sign are allowed, anything else makes the text not a number.

#include "common/StringUtils.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace utils {
namespace {

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  auto first = text.find_first_not_of(kSpace);
  // Text with nothing but white space returns here, because npos is not a valid start for substr.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Trims, parses and then requires that the whole body was used. Failures throw
// std::invalid_argument quoting the untrimmed text.
template <class T>
T ParseNumber(std::string_view text, const char* what) {
  std::string_view body = Trim(text);
  // from_chars takes a '-' but no '+'; a sign must be followed by the number itself.
  if (!body.empty() && body[0] == '+') {
    body.remove_prefix(1);
    // Without this, "+-5" would lose its plus and be read as -5.
    if (!body.empty() && body[0] == '-') body = {};
  }
  T value{};
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" is caught by the end position.
  // A number that is too large is still consumed to its end, which lets it reach the range message
  // below.
  if (body.empty() || error == std::errc::invalid_argument || end != body.data() + body.size())
    throw std::invalid_argument(fmt::format("\"{}\" is not {}", text, what));
  if (error == std::errc::result_out_of_range)
    throw std::invalid_argument(fmt::format("\"{}\" is out of the range of {}", text, what));
  return value;
}

template <class T>
std::vector<T> SplitNumbers(std::string_view str, std::string_view separator, const char* what) {
  std::vector<T> numbers;
  size_t start = 0;
  while (true) {
    // Each character of the separator splits on its own. With ", " the text "1, 2" has an empty
    // piece between comma and space and throws; with "," it gives 1 and 2, since pieces are
    // trimmed. An empty separator means one number.
    size_t end = separator.empty() ? std::string_view::npos : str.find_first_of(separator, start);
    // For the last piece the count is larger than what remains, and substr cuts it to the end.
    // Empty text or a trailing separator leaves an empty piece, which throws.
    numbers.push_back(ParseNumber<T>(str.substr(start, end - start), what));
    if (end == std::string_view::npos) return numbers;
    start = end + 1;
  }
}

}  // namespace

std::vector<int32_t> StringUtils::Str2numArr(std::string_view str, std::string_view separator) {
  return SplitNumbers<int32_t>(str, separator, "a 32-bit integer");
}

std::vector<float> StringUtils::Str2floatArr(std::string_view str, std::string_view separator) {
  return SplitNumbers<float>(str, separator, "a number");
}

// Reads the packed form that ConvertDateTime2String writes, so the kind survives the round trip.
DateTime StringUtils::ConvertStr2DateTime(std::string_view str) {
  return DateTime::FromBinary(ParseNumber<int64_t>(str, "a 64-bit integer"));
}

std::string StringUtils::ConvertDateTime2String(const DateTime& date) {
  // A local value has the top bit set, so its text is a negative number.
  return std::to_string(date.ToBinary());
}

DateTime StringUtils::ConvertSecond2DateTime(std::string_view str) {
  int32_t seconds = ParseNumber<int32_t>(str, "a 32-bit integer");
  // Widened to 64 bits before multiplying, as 32 bits would overflow after 214 seconds. 86400
  // gives 1970-01-02, negative input gives dates before 1970, and the kind is Unspecified.
  return DateTime(DateTime::UnixEpochTicks + int64_t{seconds} * DateTime::TicksPerSecond);
}

}  // namespace utils
