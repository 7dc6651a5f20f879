// Clips from JSON and by hand: property names, keys and tangent modes, defaults, and the
// message each kind of bad description gives.

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Resources.h"
#include "engine/anim/AnimationClip.h"

using engine::AnimatedProperty;
using engine::AnimationClip;
using engine::AnimationCurve;
using engine::WrapMode;
using Kind = AnimatedProperty::Kind;

namespace {

// Checks how animation clips are built, either parsed from JSON text or assembled with SetCurve,
// and what is reported when a description is wrong. A property name is turned into a target made
// of a kind, a channel and, for materials, a name; a clip pairs such targets with curves and adds
// events, a length and a wrap mode. Bad input ends in std::invalid_argument with a text that names
// the clip and the faulty place. The last test goes through files and the process-wide resource
// folder, which it sets and then resets.
TEST(AnimationClipTest, PropertyNamesParseIntoTargets) {
  struct Case {
    const char* name;
    Kind kind;
    int channel;
    const char* material;
  };
  // The channel is the index of the letter: x, y, z give 0 to 2 and r, g, b, a give 0 to 3. A
  // material name followed by a colour letter is a colour, and without one it is a single number
  // on channel 0. _Color2Level shows that the name itself does not make it a colour.
  const Case cases[] = {
      {"localPosition.x", Kind::LocalPosition, 0, ""},
      {"localPosition.z", Kind::LocalPosition, 2, ""},
      {"localEulerAngles.y", Kind::LocalEulerAngles, 1, ""},
      {"localScale.y", Kind::LocalScale, 1, ""},
      {"material._Color.a", Kind::MaterialColor, 3, "_Color"},
      {"material._HColor.g", Kind::MaterialColor, 1, "_HColor"},
      {"material._Color2Level", Kind::MaterialFloat, 0, "_Color2Level"},
      {"active", Kind::Active, 0, ""},
  };
  for (const Case& c : cases) {
    AnimatedProperty p = AnimatedProperty::Parse(c.name);
    EXPECT_EQ(p.kind, c.kind) << c.name;
    EXPECT_EQ(p.channel, c.channel) << c.name;
    EXPECT_EQ(p.material, c.material) << c.name;
  }
  // Names are matched by exact case and need exactly one channel letter where the kind has
  // channels. A material name may be neither empty nor contain a dot, so _Color.q is refused
  // although .r would be a valid ending.
  for (const char* bad : {"localPosition.w", "localPosition", "position.x", "material.",
                          "material._Color.q.r", "Active", "localScale.xy"})
    EXPECT_THROW(AnimatedProperty::Parse(bad), std::invalid_argument) << bad;
}

TEST(AnimationClipTest, AClipReadsItsCurvesEventsAndDefaults) {
  // The curves cover the ways to give tangents: left out, linear, stepped, and written per key,
  // both as an object and as a list of four numbers. The events are deliberately listed out of
  // time order.
  auto clip = AnimationClip::Parse(R"({
    "name": "Bob", "wrapMode": "PingPong",
    "curves": [
      { "path": "Sign", "property": "localPosition.y", "keys": [[0, 0], [1, 2], [2, 0]] },
      { "property": "localScale.x", "tangents": "linear", "keys": [[0, 1], [1, 3], [3, 1]] },
      { "path": "Sign/Lamp", "property": "active", "tangents": "stepped", "keys": [[0, 1], [0.5, 0]],
        "postWrapMode": "Loop" },
      { "property": "localPosition.x",
        "keys": [{ "time": 0, "value": 0, "inTangent": 0, "outTangent": 2 }, [2, 1, -1, 0]] } ],
    "events": [ { "time": 2.5, "function": "End", "number": 3 }, { "time": 1, "function": "Top", "string": "up" } ]
  })");
  EXPECT_EQ(clip->Name(), "Bob");
  EXPECT_EQ(clip->wrapMode, WrapMode::PingPong);
  // The curves end at 2, 3, 0.5 and 2 and the last event is at 2.5, so the length is 3.
  EXPECT_FLOAT_EQ(clip->Length(), 3) << "the last key or event";
  ASSERT_EQ(clip->Curves().size(), 4u);
  const auto& bob = clip->Curves()[0];
  EXPECT_EQ(bob.path, "Sign");
  // The neighbours of the middle key are (0, 0) and (2, 0), which gives (0 - 0) / 2 = 0. An end
  // key has only one neighbour, so the first key takes (2 - 0) / 1 = 2.
  EXPECT_FLOAT_EQ(bob.curve.Keys()[1].inTangent, 0) << "smooth: the slope between the neighbours";
  EXPECT_FLOAT_EQ(bob.curve.Keys()[0].outTangent, 2);
  const auto& scale = clip->Curves()[1].curve;
  EXPECT_NEAR(scale.Evaluate(0.5f), 2, 1e-5) << "linear tangents make straight segments";
  // The second segment falls from 3 to 1 between times 1 and 3, so its middle is 2 as well.
  EXPECT_NEAR(scale.Evaluate(2), 2, 1e-5);
  const auto& lamp = clip->Curves()[2];
  EXPECT_EQ(lamp.target.kind, Kind::Active);
  // A stepped key holds its value until the next key's time: 0.4 is before 0.5, so the lamp is
  // still on.
  EXPECT_EQ(lamp.curve.Evaluate(0.4f), 1);
  EXPECT_EQ(lamp.curve.postWrapMode, WrapMode::Loop);
  // A quarter into a segment two seconds long, the tangents 2 and -1 count as 4 and -2: 0.140625 *
  // 4 + 0.15625 * 1 + 0.046875 * 2 = 0.8125.
  EXPECT_NEAR(clip->Curves()[3].curve.Evaluate(0.5f), 0.8125f, 1e-5);
  ASSERT_EQ(clip->Events().size(), 2u);
  EXPECT_EQ(clip->Events()[0].functionName, "Top") << "events are kept in time order";
  // std::get throws when the variant holds another type, so this also checks which type was
  // stored. The number is a double although the text has a plain 3.
  EXPECT_EQ(std::get<std::string>(clip->Events()[0].argument), "up");
  EXPECT_EQ(std::get<double>(clip->Events()[1].argument), 3);

  // A clip without curves is allowed when a length is given, and the wrap mode falls back to Once.
  auto shortClip = AnimationClip::Parse(R"({"name": "S", "length": 0.5, "curves": []})");
  EXPECT_FLOAT_EQ(shortClip->Length(), 0.5f);
  EXPECT_EQ(shortClip->wrapMode, WrapMode::Once);
}

TEST(AnimationClipTest, CurvesSetByHandReplaceTheirNamesakes) {
  AnimationClip clip("Spin");
  clip.SetCurve("", "localEulerAngles.y", AnimationCurve::Linear(0, 0, 1, 90));
  // Same path and property as the line above, so the curve is replaced and not added, and the
  // length follows the new curve from 1 to 4.
  clip.SetCurve("", "localEulerAngles.y", AnimationCurve::Linear(0, 0, 4, 360));
  ASSERT_EQ(clip.Curves().size(), 1u);
  EXPECT_FLOAT_EQ(clip.Length(), 4);
  // A length set by hand wins over the keys, even when it is shorter than the last key time of 4.
  clip.SetLength(2);
  EXPECT_FLOAT_EQ(clip.Length(), 2);
  EXPECT_THROW(clip.SetLength(-1), std::invalid_argument);
  try {
    // The clip's name stands in front of the property error, and the text lists the accepted
    // forms. The whole message is compared here, so a new kind of property changes this
    // expectation too.
    clip.SetCurve("", "rotation.w", {});
    FAIL() << "a bad property is refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(
        e.what(),
        "animation clip Spin: unknown property \"rotation.w\" (expected localPosition.x|y|z, "
        "localEulerAngles.x|y|z, localScale.x|y|z, material.<name>.r|g|b|a, material.<name> or active)");
  }
}

TEST(AnimationClipTest, BadDescriptionsSayWhatIsWrong) {
  struct Case {
    const char* text;
    const char* message;  // the start of the error
  };
  // The first three cases fail before a name is known, so their messages begin without one. After
  // that the place is given as a path with indices from 0: in [[1, 0], [1, 1]] the second key
  // repeats the time 1, and curves[0].keys[1] is blamed, because equal times do not count as
  // rising.
  const Case cases[] = {
      {"{ nope", "animation clip: the text is not valid JSON"},
      {"[]", "animation clip: expected a JSON object"},
      {R"({"curves": []})", "animation clip: \"name\" must be a non-empty string"},
      {R"({"name": "A"})", "animation clip A: \"curves\" must be a list"},
      {R"({"name": "A", "curves": [{"property": "localPosition.w", "keys": [[0, 1]]}]})",
       "animation clip A: curves[0].property: unknown property \"localPosition.w\""},
      {R"({"name": "A", "curves": [{"keys": [[0, 1]]}]})",
       "animation clip A: curves[0]: \"property\" must be a string"},
      {R"({"name": "A", "curves": [{"property": "active", "keys": []}]})",
       "animation clip A: curves[0]: \"keys\" must be a list of at least one key"},
      {R"({"name": "A", "curves": [{"property": "active", "keys": [[1, 0], [1, 1]]}]})",
       "animation clip A: curves[0].keys[1]: key times must rise"},
      {R"({"name": "A", "curves": [{"property": "active", "keys": [[0, "x"]]}]})",
       "animation clip A: curves[0].keys[0][1]: expected a number, got \"x\""},
      {R"({"name": "A", "curves": [{"property": "active", "keys": [[0, 1, 2]]}]})",
       "animation clip A: curves[0].keys[0]: expected [time, value] or [time, value, inTangent, outTangent]"},
      {R"({"name": "A", "curves": [{"property": "active", "keys": [{"time": 0, "value": 1, "inTangent": 1}]}]})",
       "animation clip A: curves[0].keys[0]: give both \"inTangent\" and \"outTangent\" or neither"},
      {R"({"name": "A", "curves": [{"property": "active", "tangents": "wavy", "keys": [[0, 1]]}]})",
       "animation clip A: curves[0].tangents: expected \"smooth\", \"linear\", \"flat\" or \"stepped\""},
      {R"({"name": "A", "curves": [{"path": "B//C", "property": "active", "keys": [[0, 1]]}]})",
       "animation clip A: curves[0].path: the path \"B//C\" has an empty step"},
      {R"({"name": "A", "curves": [{"property": "active", "keys": [[0, 1]], "postWrapMode": "Bounce"}]})",
       "animation clip A: curves[0].postWrapMode: expected \"Once\", \"Loop\", \"PingPong\" or "
       "\"ClampForever\""},
      {R"({"name": "A", "curves": [], "wrapMode": "Forever"})",
       "animation clip A: wrapMode: expected \"Once\""},
      {R"({"name": "A", "curves": [], "length": 0})", "animation clip A: length: must be above 0"},
      {R"({"name": "A", "curves": [], "events": [{"time": 1}]})",
       "animation clip A: events[0]: \"function\" must be a non-empty string"},
      {R"({"name": "A", "curves": [], "events": [{"function": "F"}]})",
       "animation clip A: events[0]: missing \"time\""},
      {R"({"name": "A", "curves": [], "events": [{"time": 1, "function": "F", "string": "s", "number": 1}]})",
       "animation clip A: events[0]: give a \"string\" or a \"number\" argument, not both"},
      {R"({"name": "A", "curves": [], "length": 1, "events": [{"time": 2, "function": "F"}]})",
       "animation clip A: the event F at 2 is beyond the length 1"},
  };
  for (const Case& c : cases) {
    // Only std::invalid_argument is caught. An exception of the JSON library that came through
    // untranslated would fail the test.
    try {
      AnimationClip::Parse(c.text);
      // ADD_FAILURE records the problem and lets the loop go on, so one run reports all the wrong
      // cases.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& e) {
      // Only the start is compared, because some messages go on, for example with the list of
      // accepted properties.
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what() << "\n  expected: " << c.message;
    }
  }
}

TEST(AnimationClipTest, ClipsLoadFromTheGamesResources) {
  const auto folder = std::filesystem::temp_directory_path() / "velmora-anim-clip-test";
  std::filesystem::create_directories(folder / "Anim");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the clip is loaded.
  std::ofstream(folder / "Anim" / "Wave.anim")
      << R"({"name": "Wave", "curves": [{"property": "localScale.y", "keys": [[0, 1], [1, 2]]}]})";
  std::ofstream(folder / "Anim" / "Broken.anim") << R"({"name": "Broken"})";
  engine::Resources::SetFolder(folder.string());
  // The resource name is relative to the folder and has no extension; the loader finds Wave.anim
  // for it.
  EXPECT_EQ(AnimationClip::Load("Anim/Wave")->Name(), "Wave");
  // A missing file is a std::runtime_error, while bad content is a std::invalid_argument. Neither
  // type derives from the other, so callers can tell the two apart.
  EXPECT_THROW(AnimationClip::Load("Anim/Missing"), std::runtime_error);
  try {
    AnimationClip::Load("Anim/Broken");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    // For a clip from a file, the file name is put in front of the message that parsing alone
    // would give.
    EXPECT_STREQ(e.what(), "Anim/Broken.anim: animation clip Broken: \"curves\" must be a list");
  }
  // The folder setting outlasts this test, so it is reset before the directory it points to is
  // deleted.
  engine::Resources::SetFolder("");
  std::filesystem::remove_all(folder);
}

}  // namespace
