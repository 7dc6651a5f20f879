/*
 * Converts table sets to JSON and back by walking the tables and fields that ForEachTable and
 * ForEachField present, so a new field of a supported type needs no code here. Output nests from
 * root to rows to values. Input follows the JSON's own keys, matches each by name and picks a
 * ValueFromJson overload by the field's type. Errors start as a short text at the failing value
 * and gain their place as they pass outwards.
 */
#include "tables/TableJson.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace table {
namespace {

using Json = nlohmann::ordered_json;

// A float as the shortest decimal that reads back as the same float, so that 0.1 is
// written as 0.1 rather than as the double nearest to the float.
Json FloatToJson(float value) {
  // JSON numbers cannot express these values, so they travel as strings that ValueFromJson for
  // float recognises.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char text[32];
  // The shortest form of a float fits well within 32 characters, leaving room for the terminator
  // that strtod needs. For 0.1f the text is "0.1" and the result the double 0.1, where a plain
  // cast would give 0.10000000149...
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

template <class T>
Json ValueToJson(const T& value) {
  if constexpr (IsList<T>::value) {
    // Starting from an explicit array makes an empty list come out as [] and not null.
    Json array = Json::array();
    for (const auto& element : value) array.push_back(ValueToJson(element));
    return array;
  } else if constexpr (std::is_same_v<T, float>) {
    return FloatToJson(value);
  } else {
    return value;
  }
}

template <class Root>
Json RootToJson(const Root& root) {
  Json json = Json::object();
  Root::ForEachTable(root, [&](int32_t, std::string_view table, const auto& rows) {
    Json array = Json::array();
    for (const auto& row : rows) {
      Json object = Json::object();
      std::decay_t<decltype(row)>::ForEachField(row, [&](int32_t, std::string_view name, const auto& field) {
        // ordered_json keeps insertion order, so the order of this walk is the order of the
        // output.
        object[std::string(name)] = ValueToJson(field);
      });
      array.push_back(std::move(object));
    }
    json[std::string(table)] = std::move(array);
  });
  return json;
}

// The text starts with a colon because callers put the place in front: ": expected a 32-bit
// integer" becomes "[1]: ...", then ".passenger[1]: ...", then "SiteConfig[2].passenger[1]: ...".
[[noreturn]] void Expected(const char* what) {
  throw std::invalid_argument(fmt::format(": expected {}", what));
}

// Rethrows a failure of the inner part with `where` in front of its place.
template <class F>
void Within(const std::string& where, F&& f) {
  try {
    f();
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(where + e.what());
  }
}

void ValueFromJson(const Json& json, int32_t& value) {
  // Unsigned comes first because is_number_integer is also true for it, and 18446744073709551615
  // read as int64_t would turn into -1 and pass the range check.
  if (json.is_number_unsigned()) {
    if (json.get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) Expected("a 32-bit integer");
  } else if (json.is_number_integer()) {
    int64_t v = json.get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) Expected("a 32-bit integer");
  } else {
    // A number written with a fraction, such as 3.0, also ends here.
    Expected("a 32-bit integer");
  }
  value = json.get<int32_t>();
}

void ValueFromJson(const Json& json, float& value) {
  if (json.is_string()) {
    const auto& text = json.get_ref<const std::string&>();
    if (text == "NaN")
      value = std::numeric_limits<float>::quiet_NaN();
    else if (text == "Infinity")
      value = std::numeric_limits<float>::infinity();
    else if (text == "-Infinity")
      value = -std::numeric_limits<float>::infinity();
    else
      Expected("a number");
    return;
  }
  if (!json.is_number()) Expected("a number");
  const double v = json.get<double>();
  // Anything below half a unit past the largest float still rounds to it.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  // The largest float is 2^128 - 2^104 and its unit is 2^104, so half a unit above it is 2^128 -
  // 2^103. Values between the two are clamped before the cast, since casting a double outside the
  // float range is undefined.
  constexpr double kLimit = 0x1p128 - 0x1p103;
  if (!(std::fabs(v) < kLimit)) Expected("a number in the range of a float");
  value = static_cast<float>(std::fabs(v) > kFloatMax ? std::copysign(kFloatMax, v) : v);
}

void ValueFromJson(const Json& json, std::string& value) {
  if (!json.is_string()) Expected("a string");
  value = json.get<std::string>();
}

template <class T>
void ValueFromJson(const Json& json, std::vector<T>& list) {
  if (!json.is_array()) Expected("an array");
  // Input replaces the list's old content; after a failure it holds the elements read so far.
  list.clear();
  list.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i)
    Within(fmt::format("[{}]", i), [&] { ValueFromJson(json[i], list.emplace_back()); });
}

template <class Row>
void RowFromJson(const Json& json, Row& row) {
  if (!json.is_object()) Expected("an object");
  for (const auto& item : json.items()) {
    // Plain references: some compilers cannot capture structured bindings in lambdas.
    const std::string& key = item.key();
    const Json& value = item.value();
    bool known = false;
    // The walk visits all fields and the name test picks one, so keys may come in any order.
    Row::ForEachField(row, [&](int32_t, std::string_view name, auto& field) {
      if (name != key) return;
      known = true;
      Within("." + key, [&] { ValueFromJson(value, field); });
    });
    // The leading dot lets the caller's prefix complete the place, as in "AreaConfig[0].Foo:
    // unknown field".
    if (!known) throw std::invalid_argument(fmt::format(".{}: unknown field", key));
  }
}

template <class Root>
void RootFromJson(const Json& json, Root& root) {
  if (!json.is_object()) throw std::invalid_argument("the table set must be a JSON object");
  for (const auto& item : json.items()) {
    const std::string& key = item.key();
    const Json& value = item.value();
    bool known = false;
    Root::ForEachTable(root, [&](int32_t, std::string_view table, auto& rows) {
      if (table != key) return;
      known = true;
      if (!value.is_array()) throw std::invalid_argument(key + ": expected an array of rows");
      // The index in a message is the row's place in the JSON array, which differs from its place
      // in the list when the root already held rows.
      for (size_t i = 0; i < value.size(); ++i)
        Within(fmt::format("{}[{}]", key, i), [&] { RowFromJson(value[i], rows.emplace_back()); });
    });
    if (!known) throw std::invalid_argument(fmt::format("{}: unknown table", key));
  }
}

}  // namespace

nlohmann::ordered_json ToJson(const Config& root) {
  return RootToJson(root);
}
nlohmann::ordered_json ToJson(const ArtConfig& root) {
  return RootToJson(root);
}
void FromJson(const nlohmann::ordered_json& json, Config& root) {
  RootFromJson(json, root);
}
void FromJson(const nlohmann::ordered_json& json, ArtConfig& root) {
  RootFromJson(json, root);
}

}  // namespace table
