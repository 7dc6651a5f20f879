#pragma once
// Animation clips: curves bound to properties of an object tree, a length, a wrap mode and
// events. A curve names its target by a path below the animated object ("" for the object
// itself, "Wheel/Left" for the child "Left" of its child "Wheel") and a property:
//
//   localPosition.x|y|z  localEulerAngles.x|y|z (degrees)  localScale.x|y|z
//   material.<name>.r|g|b|a   a colour channel, through the renderer's property block
//   material.<name>           a float, through the renderer's property block
//   active                    the object's active flag (on while the value is above 0.5)
//
// A clip as JSON (a .anim file under the game's resources, or inline in an Animator's fields):
//
//   { "name": "Bob", "length": 2, "wrapMode": "Loop",
//     "curves": [ { "path": "Sign", "property": "localPosition.y", "tangents": "smooth",
//                   "keys": [[0, 0], [1, 0.25], [2, 0]] },
//                 { "path": "Sign", "property": "material._Color.a",
//                   "keys": [{ "time": 0, "value": 1, "inTangent": 0, "outTangent": -1 }, [2, 0]] } ],
//     "events": [ { "time": 1, "function": "Top", "string": "up" }, { "time": 2, "function": "End" } ] }
//
// "name" and "curves" are required, the rest optional. "length" defaults to the last key or
// event time; "wrapMode" is "Once" (default), "Loop", "PingPong" or "ClampForever". A key is
// [time, value], [time, value, inTangent, outTangent] or an object with those fields; keys
// without tangents take them from the curve's "tangents": "smooth" (default: the slope between
// the neighbours), "linear" (straight segments), "flat" or "stepped" (hold each value). A
// curve may give "preWrapMode" and "postWrapMode" (the same words; default "ClampForever").
// An event may carry a "string" or a "number" argument.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/anim/AnimationCurve.h"

namespace engine {

// What a curve drives, parsed from its property name.
struct AnimatedProperty {
  enum class Kind : uint8_t {
    LocalPosition,
    LocalEulerAngles,
    LocalScale,
    MaterialColor,
    MaterialFloat,
    Active
  };
  Kind kind = Kind::LocalPosition;
  int channel = 0;       // x y z / r g b a
  std::string material;  // the shader value's name for material properties

  // Throws std::invalid_argument naming the property and the forms it may take.
  static AnimatedProperty Parse(std::string_view property);
  bool IsMaterial() const { return kind == Kind::MaterialColor || kind == Kind::MaterialFloat; }
};

struct CurveBinding {
  std::string path;
  std::string property;
  AnimatedProperty target;
  AnimationCurve curve;
};

struct AnimationEvent {
  float time = 0;
  std::string functionName;
  // What receivers get beside the name: nothing, a string or a number.
  std::variant<std::monostate, std::string, double> argument;
};

class Schema;

class AnimationClip {
 public:
  explicit AnimationClip(std::string name) : name_(std::move(name)) {}

  // Throws std::invalid_argument naming the clip and the field at fault.
  static std::shared_ptr<AnimationClip> FromJson(const nlohmann::json& description);
  static std::shared_ptr<AnimationClip> Parse(std::string_view text);
  // Reads <resources>/<path>.anim; throws std::runtime_error when it is missing and
  // std::invalid_argument when it is malformed.
  static std::shared_ptr<AnimationClip> Load(const std::string& resourcePath);
  // An animation file; Load warns about the keys it does not read.
  static const Schema& FileSchema();

  const std::string& Name() const { return name_; }
  // The length set, or else the time of the last key or event.
  float Length() const;
  // A length of 0 goes back to the default; throws std::invalid_argument for a negative one.
  void SetLength(float seconds);
  WrapMode wrapMode = WrapMode::Once;

  // Binds a curve to a property; a second curve for the same path and property replaces the
  // first. Throws std::invalid_argument for a property that is not one of the forms above.
  void SetCurve(std::string path, std::string property, AnimationCurve curve);
  // Keeps the events in time order (events at one time in the order added).
  void AddEvent(AnimationEvent event);

  const std::vector<CurveBinding>& Curves() const { return curves_; }
  const std::vector<AnimationEvent>& Events() const { return events_; }

 private:
  std::string name_;
  float length_ = 0;
  std::vector<CurveBinding> curves_;
  std::vector<AnimationEvent> events_;
};

// A curve from its JSON description (see above: "keys", "tangents", "preWrapMode",
// "postWrapMode"); `where` leads the messages of the std::invalid_argument it throws.
AnimationCurve CurveFromJson(const nlohmann::json& description, const std::string& where);
WrapMode WrapModeFromName(std::string_view name, const std::string& where);

}  // namespace engine
