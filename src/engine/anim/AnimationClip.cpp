// Animation clips: property names, the clip's timeline and its JSON form.

#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameFile.h"
#include "engine/Resources.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Quoted in the error from AnimatedProperty::Parse, so it has to change along with the forms
// accepted there.
constexpr const char* kPropertyForms =
    "localPosition.x|y|z, localEulerAngles.x|y|z, localScale.x|y|z, material.<name>.r|g|b|a, material.<name> "
    "or active";

std::string Number(double n) {
  char text[32];
  // Gives short text for messages: 0.5 prints as 0.5, where std::to_string would give 0.500000.
  std::snprintf(text, sizeof text, "%g", n);
  return text;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::invalid_argument(where + ": " + what);
}

float NumberAt(const json& value, const std::string& where) {
  if (!value.is_number()) Fail(where, "expected a number, got " + value.dump());
  float n = value.get<float>();
  // Checked after the conversion, because a valid JSON number such as 1e300 is too large for a
  // float and becomes infinity.
  if (!std::isfinite(n)) Fail(where, "expected a finite number, got " + value.dump());
  return n;
}

float FieldNumber(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) Fail(where, std::string("missing \"") + key + "\"");
  return NumberAt(*it, where + "." + key);
}

enum class Tangents { Smooth, Linear, Flat, Stepped };

Tangents TangentsFromName(const json& value, const std::string& where) {
  if (value.is_string()) {
    const std::string name = value.get<std::string>();
    if (name == "smooth") return Tangents::Smooth;
    if (name == "linear") return Tangents::Linear;
    if (name == "flat") return Tangents::Flat;
    if (name == "stepped") return Tangents::Stepped;
  }
  // Values that are not strings end up here as well, so both mistakes give the same message.
  Fail(where, "expected \"smooth\", \"linear\", \"flat\" or \"stepped\", got " + value.dump());
}

// Fills in the slopes of the keys that gave none, once every key is in place.
void FillTangents(std::vector<Keyframe>& keys, const std::vector<bool>& given, Tangents mode) {
  const size_t n = keys.size();
  for (size_t i = 0; i < n; ++i) {
    // Slopes written in the file win over the curve's tangent mode.
    if (given[i]) continue;
    Keyframe& k = keys[i];
    auto slope = [&](size_t a, size_t b) {
      // The divisor cannot be zero, as CurveFromJson accepts only strictly rising key times.
      return (keys[b].value - keys[a].value) / (keys[b].time - keys[a].time);
    };
    switch (mode) {
      case Tangents::Smooth:
        // Uses the slope between the two neighbours, or between the key and its single neighbour
        // at either end. For keys (0,0), (1,2), (3,3) the slopes are 2, 1 and 0.5. A lone key gets
        // 0.
        k.inTangent = k.outTangent = n < 2 ? 0 : slope(i == 0 ? 0 : i - 1, i + 1 == n ? i : i + 1);
        break;
      case Tangents::Linear:
        // Each side follows its own segment, so the middle key of (0,0), (1,2), (3,3) gets 2
        // coming in and 0.5 going out. The outer sides of the first and last keys are 0.
        k.inTangent = i == 0 ? 0 : slope(i - 1, i);
        k.outTangent = i + 1 == n ? 0 : slope(i, i + 1);
        break;
      case Tangents::Flat:
        k.inTangent = k.outTangent = 0;
        break;
      case Tangents::Stepped:
        k.inTangent = k.outTangent = AnimationCurve::kStepped;
        break;
    }
  }
}

// The parts are views into the argument, which must outlive them. An empty path gives no parts,
// "a//b" gives an empty middle part, and a trailing slash adds none.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find('/');
    parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

void CheckPath(const std::string& path, const std::string& where) {
  // Rejects a leading or doubled slash. The empty path passes, which is also what a curve without
  // a "path" uses.
  for (std::string_view part : SplitPath(path))
    if (part.empty()) Fail(where, "the path \"" + path + "\" has an empty step");
}

}  // namespace

AnimatedProperty AnimatedProperty::Parse(std::string_view property) {
  // Always throws; the declared return type only lets it stand in return statements and in the
  // conditional below.
  auto fail = [&]() -> AnimatedProperty {
    throw std::invalid_argument("unknown property \"" + std::string(property) + "\" (expected " +
                                kPropertyForms + ")");
  };
  if (property == "active") return {Kind::Active, 0, {}};
  if (property.starts_with("material.")) {
    // Skips the 9 characters of "material.".
    std::string_view rest = property.substr(9);
    static constexpr std::string_view kChannels = "rgba";
    const size_t dot = rest.find('.');
    // With no further dot, the whole rest is the name of a float property.
    if (dot == std::string_view::npos)
      return rest.empty() ? fail() : AnimatedProperty{Kind::MaterialFloat, 0, std::string(rest)};
    const size_t channel = kChannels.find(rest.back());
    // Needs a name before the dot and exactly one channel letter after it. "material.Tint.g"
    // leaves "Tint.g", with the dot at 4 and size 6, giving the name "Tint" and channel 1.
    if (dot == 0 || dot + 2 != rest.size() || channel == std::string_view::npos) return fail();
    return {Kind::MaterialColor, static_cast<int>(channel), std::string(rest.substr(0, dot))};
  }
  size_t dot = property.find('.');
  // Exactly one character must follow the first dot, which also ensures that back() below has
  // something to read. "localPosition.y" gives axis 1.
  if (dot == std::string_view::npos || dot + 2 != property.size()) return fail();
  static constexpr std::string_view kAxes = "xyz";
  const size_t axis = kAxes.find(property.back());
  if (axis == std::string_view::npos) return fail();
  std::string_view base = property.substr(0, dot);
  Kind kind;
  if (base == "localPosition")
    kind = Kind::LocalPosition;
  else if (base == "localEulerAngles")
    kind = Kind::LocalEulerAngles;
  else if (base == "localScale")
    kind = Kind::LocalScale;
  else
    return fail();
  return {kind, static_cast<int>(axis), {}};
}

WrapMode WrapModeFromName(std::string_view name, const std::string& where) {
  // Names must match exactly, including case; "loop" is an error.
  if (name == "Once") return WrapMode::Once;
  if (name == "Loop") return WrapMode::Loop;
  if (name == "PingPong") return WrapMode::PingPong;
  if (name == "ClampForever") return WrapMode::ClampForever;
  Fail(where,
       "expected \"Once\", \"Loop\", \"PingPong\" or \"ClampForever\", got \"" + std::string(name) + "\"");
}

// Builds a curve in two passes: the keys are read and checked in order, then missing slopes are
// filled in. Errors are thrown as std::invalid_argument and carry the position in the file, such
// as ".keys[2][0]".
AnimationCurve CurveFromJson(const json& description, const std::string& where) {
  if (!description.is_object()) Fail(where, "expected an object");
  auto keysIt = description.find("keys");
  if (keysIt == description.end() || !keysIt->is_array() || keysIt->empty())
    Fail(where, "\"keys\" must be a list of at least one key");
  Tangents mode = Tangents::Smooth;
  if (auto t = description.find("tangents"); t != description.end())
    mode = TangentsFromName(*t, where + ".tangents");

  std::vector<Keyframe> keys;
  std::vector<bool> given;
  for (size_t i = 0; i < keysIt->size(); ++i) {
    const json& k = (*keysIt)[i];
    const std::string at = where + ".keys[" + std::to_string(i) + "]";
    Keyframe key;
    bool hasTangents = false;
    if (k.is_array()) {
      // Three numbers are refused, since one tangent alone would not say which side it belongs to.
      if (k.size() != 2 && k.size() != 4)
        Fail(at, "expected [time, value] or [time, value, inTangent, outTangent]");
      key.time = NumberAt(k[0], at + "[0]");
      key.value = NumberAt(k[1], at + "[1]");
      if (k.size() == 4) {
        key.inTangent = NumberAt(k[2], at + "[2]");
        key.outTangent = NumberAt(k[3], at + "[3]");
        hasTangents = true;
      }
    } else if (k.is_object()) {
      key.time = FieldNumber(k, "time", at);
      key.value = FieldNumber(k, "value", at);
      const bool in = k.contains("inTangent"), out = k.contains("outTangent");
      if (in != out) Fail(at, "give both \"inTangent\" and \"outTangent\" or neither");
      if (in) {
        key.inTangent = FieldNumber(k, "inTangent", at);
        key.outTangent = FieldNumber(k, "outTangent", at);
        hasTangents = true;
      }
    } else {
      Fail(at, "expected [time, value] or an object with \"time\" and \"value\"");
    }
    // Equal times are refused too. The comparison is made on floats, so two times that differ in
    // the file but round to the same float also fail.
    if (!keys.empty() && key.time <= keys.back().time)
      Fail(at, "key times must rise (" + Number(key.time) + " follows " + Number(keys.back().time) + ")");
    keys.push_back(key);
    given.push_back(hasTangents);
  }
  // Has to wait until the loop ends, because smooth and linear slopes also look at the following
  // key.
  FillTangents(keys, given, mode);
  AnimationCurve curve(std::move(keys));
  auto wrap = [&](const char* key, WrapMode& to) {
    auto it = description.find(key);
    // When the key is absent, the curve keeps its default wrap mode.
    if (it == description.end()) return;
    if (!it->is_string()) Fail(where + "." + key, "expected a wrap mode name");
    to = WrapModeFromName(it->get<std::string>(), where + "." + key);
  };
  wrap("preWrapMode", curve.preWrapMode);
  wrap("postWrapMode", curve.postWrapMode);
  return curve;
}

// Validates while it builds, and throws std::invalid_argument at the first problem. The name is
// read first so that later messages can say which clip is at fault.
std::shared_ptr<AnimationClip> AnimationClip::FromJson(const json& description) {
  if (!description.is_object()) Fail("animation clip", "expected a JSON object");
  auto nameIt = description.find("name");
  if (nameIt == description.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
    Fail("animation clip", "\"name\" must be a non-empty string");
  const std::string name = nameIt->get<std::string>();
  const std::string where = "animation clip " + name;
  auto clip = std::make_shared<AnimationClip>(name);

  auto curves = description.find("curves");
  if (curves == description.end() || !curves->is_array()) Fail(where, "\"curves\" must be a list");
  for (size_t i = 0; i < curves->size(); ++i) {
    const json& c = (*curves)[i];
    const std::string at = where + ": curves[" + std::to_string(i) + "]";
    if (!c.is_object()) Fail(at, "expected an object");
    std::string path;
    if (auto p = c.find("path"); p != c.end()) {
      if (!p->is_string()) Fail(at + ".path", "expected a string");
      path = p->get<std::string>();
      CheckPath(path, at + ".path");
    }
    auto property = c.find("property");
    if (property == c.end() || !property->is_string()) Fail(at, "\"property\" must be a string");
    try {
      // The result is discarded; parsing here only puts the position of the entry into the error.
      // SetCurve parses the text again for its own use.
      AnimatedProperty::Parse(property->get<std::string>());
    } catch (const std::invalid_argument& e) {
      Fail(at + ".property", e.what());
    }
    // A second entry with the same path and property replaces the first, as SetCurve does.
    clip->SetCurve(path, property->get<std::string>(), CurveFromJson(c, at));
  }

  if (auto events = description.find("events"); events != description.end()) {
    if (!events->is_array()) Fail(where + ": events", "expected a list");
    for (size_t i = 0; i < events->size(); ++i) {
      const json& e = (*events)[i];
      const std::string at = where + ": events[" + std::to_string(i) + "]";
      if (!e.is_object()) Fail(at, "expected an object");
      AnimationEvent event;
      event.time = FieldNumber(e, "time", at);
      if (event.time < 0) Fail(at + ".time", "must not be negative");
      auto function = e.find("function");
      if (function == e.end() || !function->is_string() || function->get<std::string>().empty())
        Fail(at, "\"function\" must be a non-empty string");
      event.functionName = function->get<std::string>();
      const bool hasString = e.contains("string"), hasNumber = e.contains("number");
      // An event has one argument slot, so only one kind may be given. With neither, the argument
      // keeps its default.
      if (hasString && hasNumber) Fail(at, "give a \"string\" or a \"number\" argument, not both");
      if (hasString) {
        if (!e["string"].is_string()) Fail(at + ".string", "expected a string");
        event.argument = e["string"].get<std::string>();
      } else if (hasNumber) {
        if (!e["number"].is_number()) Fail(at + ".number", "expected a number");
        event.argument = e["number"].get<double>();
      }
      // Events may be listed in any order, as AddEvent sorts them by time.
      clip->AddEvent(std::move(event));
    }
  }

  // Handled after the events because it is checked against their times: a length of 1 with an
  // event at 1.5 is refused. Curve keys are not compared with it.
  if (auto length = description.find("length"); length != description.end()) {
    float seconds = NumberAt(*length, where + ": length");
    // Zero is refused here because a stored length of 0 means that Length derives it from the
    // content.
    if (seconds <= 0) Fail(where + ": length", "must be above 0");
    for (const AnimationEvent& e : clip->events_)
      if (e.time > seconds)
        Fail(where, "the event " + e.functionName + " at " + Number(e.time) + " is beyond the length " +
                        Number(seconds));
    clip->SetLength(seconds);
  }
  if (auto wrap = description.find("wrapMode"); wrap != description.end()) {
    if (!wrap->is_string()) Fail(where + ": wrapMode", "expected a wrap mode name");
    clip->wrapMode = WrapModeFromName(wrap->get<std::string>(), where + ": wrapMode");
  }
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Parse(std::string_view text) {
  // Parsing with exceptions turned off returns a discarded value on bad text, which is then
  // reported with the same exception type FromJson uses.
  json description = json::parse(text, nullptr, false);
  if (description.is_discarded()) throw std::invalid_argument("animation clip: the text is not valid JSON");
  return FromJson(description);
}

// Describes the keys that FromJson and CurveFromJson read, so a key added there belongs here too.
// The statics are built once, the inner schemas before those that use them. "tangents" has no rule
// here; TangentsFromName checks its value.
const Schema& AnimationClip::FileSchema() {
  static const Schema::Rule number = Schema::Number(), text = Schema::String();
  static const Schema key =
      Schema().Key("time", number).Key("value", number).Key("inTangent", number).Key("outTangent", number);
  static const Schema curve =
      Schema()
          .Key("path", text)
          .Key("property", text)
          .Key("keys", Schema::ArrayOf(Schema::Either(Schema::Either(Schema::Numbers(2), Schema::Numbers(4)),
                                                      Schema::Object(key))))
          .Key("tangents")
          .Key("preWrapMode", text)
          .Key("postWrapMode", text);
  static const Schema event =
      Schema().Key("time", number).Key("function", text).Key("string", text).Key("number", number);
  static const Schema clip = Schema()
                                 .Key("name", text)
                                 .Key("curves", Schema::ArrayOf(Schema::Object(curve)))
                                 .Key("events", Schema::ArrayOf(Schema::Object(event)))
                                 .Key("length", number)
                                 .Key("wrapMode", text);
  return clip;
}

std::shared_ptr<AnimationClip> AnimationClip::Load(const std::string& resourcePath) {
  auto text = Resources::ReadFile(resourcePath, ".anim");
  const std::string file = resourcePath + ".anim";
  // A missing resource throws std::runtime_error, while bad content throws std::invalid_argument,
  // so a caller can tell the two apart.
  if (!text) throw std::runtime_error("no animation clip resource " + file);
  json description;
  try {
    description = GameFile::Parse(*text, file);
  } catch (const std::runtime_error& e) {
    // Changes only the exception type; the message goes on unaltered, whereas errors from FromJson
    // below get the file name put in front.
    throw std::invalid_argument(e.what());
  }
  GameFile::Warn(file, FileSchema().Check(description));
  try {
    return FromJson(description);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(file + ": " + e.what());
  }
}

float AnimationClip::Length() const {
  // An explicit length wins. Otherwise the clip lasts until its latest curve end or event: curves
  // ending at 1.5 and a last event at 2 give 2. An empty clip gives 0.
  if (length_ > 0) return length_;
  float end = 0;
  for (const CurveBinding& c : curves_) end = std::max(end, c.curve.EndTime());
  // The events are kept sorted by time, so the last one is the latest.
  if (!events_.empty()) end = std::max(end, events_.back().time);
  return end;
}

void AnimationClip::SetLength(float seconds) {
  // The negated comparison also catches NaN, which would pass a plain test for seconds below 0.
  // Setting 0 goes back to the derived length.
  if (!(seconds >= 0) || !std::isfinite(seconds))
    throw std::invalid_argument("animation clip " + name_ +
                                ": the length must be a finite number of seconds, 0 or more");
  length_ = seconds;
}

void AnimationClip::SetCurve(std::string path, std::string property, AnimationCurve curve) {
  AnimatedProperty target;
  try {
    // Parsed before the list is touched, so an unknown property leaves the clip as it was.
    target = AnimatedProperty::Parse(property);
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument("animation clip " + name_ + ": " + e.what());
  }
  for (CurveBinding& c : curves_)
    if (c.path == path && c.property == property) {
      // Replacing in place keeps the binding's position, and its parsed target still fits because
      // the property text is the same.
      c.curve = std::move(curve);
      return;
    }
  curves_.push_back({std::move(path), std::move(property), std::move(target), std::move(curve)});
}

void AnimationClip::AddEvent(AnimationEvent event) {
  // Infinity and NaN are refused as well; a NaN time would break the ordering the search below
  // depends on.
  if (!std::isfinite(event.time) || event.time < 0)
    throw std::invalid_argument("animation clip " + name_ + ": an event needs a time of 0 or more");
  // Finds the first event that is strictly later, so events with equal times stay in the order
  // they were added. With events at 0.5 and 1, another at 0.5 goes to index 1.
  auto at = std::upper_bound(events_.begin(), events_.end(), event.time,
                             [](float t, const AnimationEvent& e) { return t < e.time; });
  events_.insert(at, std::move(event));
}

}  // namespace engine
