// Game files: JSON errors with their place, schema checks with "did you mean", and the
// warnings the loaders give, which watchers (a strict run) see too.

#include "engine/GameFile.h"

#include <gtest/gtest.h>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/anim/AnimationClip.h"
#include "engine/render/Material.h"
#include "support/LogCapture.h"

using engine::GameFile;
using engine::Schema;
using engine::SchemaIssue;

namespace {

// The place is file:line:column, counted from 1, and points at where reading broke off. In the
// first text the third line is `  "b" 2`, whose 2 stands in column 7, hence 3:7. In the second,
// the literal breaks at the brace in column 10.
TEST(GameFileTest, TextThatIsNotJsonIsNamedWithItsLineAndColumn) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\n  \"a\": 1,\n  \"b\" 2\n}",
       "scenes/Boot.json:3:7: not valid JSON: unexpected number literal; expected ':'"},
      {"{\"a\": tru}", "scenes/Boot.json:1:10: not valid JSON: invalid literal; last read: '\"a\": tru}'"},
      {"", "scenes/Boot.json:1:1: not valid JSON: unexpected end of input; expected '[', '{', or a literal"},
      {"{\"a\": [1, 2}\n", "scenes/Boot.json:1:12: not valid JSON: unexpected '}'; expected ']'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      GameFile::Parse(text, "scenes/Boot.json");
      // Reached only when Parse does not throw, so a text accepted by mistake fails the test.
      ADD_FAILURE() << "parsed";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), message);
      // The JSON library begins its own messages with this tag; readers of a game file should not
      // see it.
      EXPECT_EQ(std::string(e.what()).find("json.exception"), std::string::npos);
    }
  }
  EXPECT_EQ(GameFile::Parse("{\"a\": [1]}", "f")["a"][0], 1);
  try {
    // Ten nested arrays are valid JSON, so only the limit of 4 can reject them. The message names
    // the file without a line or column.
    GameFile::Parse(std::string(10, '[') + std::string(10, ']'), "deep.json", 4);
    ADD_FAILURE() << "parsed";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "deep.json: nests deeper than 4 levels");
  }
}

// A schema lists the keys it knows and the kind of value each takes. Keys that are absent are no
// issue: the second item has no "name" and only its misspelled key is reported.
TEST(GameFileTest, SchemasNameUnknownKeysWithTheNearestKnownOneAndBadValuesByPath) {
  static const Schema item = Schema().Key("name", Schema::String()).Key("rect", Schema::Numbers(4));
  // Here the keys are data, so any name is accepted and only the values are checked.
  static const Schema byName = Schema().AnyKey(Schema::String());
  static const Schema file = Schema()
                                 .Key("isLooping", Schema::Boolean())
                                 .Key("volume", Schema::Number())
                                 .Key("items", Schema::ArrayOf(Schema::Object(item)))
                                 .Key("byName", Schema::Object(byName))
                                 .Key("group", Schema::Either(Schema::String(), Schema::Number()));
  const auto issues = file.Check(nlohmann::json::parse(R"({
      "isLoping": true, "volume": "loud", "zzz": 1,
      "items": [{"name": "a", "rect": [0, 0, 1, 1]}, {"nmae": "b", "rect": [0, 0]}],
      "byName": {"x": "fine", "y": 2}, "group": 3})"));
  // Issues follow the parsed object's key order, which is alphabetical and not the order in the
  // text: byName, isLoping, items, volume, zzz. An unknown key is reported at the path of the
  // object holding it, a bad value at its own path. "zzz" is close to no known key, so it gets no
  // suggestion, and "group" passes as a number.
  EXPECT_EQ(issues, (std::vector<SchemaIssue>{
                        {"byName.y", "must be a text, not 2"},
                        {"", "unknown key \"isLoping\" (did you mean \"isLooping\"?)"},
                        {"items[1]", "unknown key \"nmae\" (did you mean \"name\"?)"},
                        {"items[1].rect", "must be a list of 4 numbers, not [0,0]"},
                        {"volume", "must be a number, not \"loud\""},
                        {"", "unknown key \"zzz\""},
                    }));
  // A wrong kind at the top gives a single issue, with an empty path.
  EXPECT_EQ(file.Check(nlohmann::json::array()),
            (std::vector<SchemaIssue>{{"", "must be a JSON object, not []"}}));
  // An empty path is left out together with its colon.
  EXPECT_EQ(GameFile::Describe("Audio/a.asset", {"items[1]", "bad"}), "Audio/a.asset: items[1]: bad");
  EXPECT_EQ(GameFile::Describe("Audio/a.asset", {"", "bad"}), "Audio/a.asset: bad");
}

TEST(GameFileTest, SceneFilesAreCheckedDownToTheFieldsOfEachComponent) {
  // Component types and their fields are checked against the registered ones, so the engine's have
  // to be registered before the check.
  engine::RegisterEngineComponents();
  const auto issues = engine::Scenes::FileSchema().Check(nlohmann::json::parse(R"({
      "objects": [
        {"name": "Cam", "tga": "MainCamera", "transform": {"positon": [0, 1, 2]},
         "components": [{"type": "Camera", "fields": {"fieldOfVeiw": 40, "depth": 1}},
                        {"type": "AudioListner"}, {"type": "AudioListener", "fields": {"volume": 1}}],
         "children": [{"name": "c", "active": "yes"}]}],
      "renderSettings": {"fogg": true},
      "materials": {"Rail": {"shader": "Toon", "colours": {}}}})"));
  // Each kind of mistake has its own place: an unknown type is reported at the component's "type",
  // an unknown field at its "fields", an unknown key at the enclosing object. The correct "depth"
  // beside the misspelled field is not mentioned.
  EXPECT_EQ(issues, (std::vector<SchemaIssue>{
                        {"materials.Rail", "unknown key \"colours\" (did you mean \"colors\"?)"},
                        {"objects[0].children[0].active", "must be true or false, not \"yes\""},
                        {"objects[0].components[0].fields",
                         "unknown Camera field \"fieldOfVeiw\" (did you mean \"fieldOfView\"?)"},
                        {"objects[0].components[1].type",
                         "unknown component type \"AudioListner\" (did you mean \"AudioListener\"?)"},
                        {"objects[0].components[2].fields", "unknown AudioListener field \"volume\""},
                        {"objects[0]", "unknown key \"tga\" (did you mean \"tag\"?)"},
                        {"objects[0].transform", "unknown key \"positon\" (did you mean \"position\"?)"},
                        {"renderSettings", "unknown key \"fogg\" (did you mean \"fog\"?)"},
                    }));
}

// A curve key may be a [time, value] pair or an object; the first key here is a valid pair, so
// only keys[1] is reported. Indexes count from 0.
TEST(GameFileTest, AnimationFilesAreChecked) {
  const auto issues = engine::AnimationClip::FileSchema().Check(nlohmann::json::parse(R"({
      "name": "Sign", "lenght": 2,
      "curves": [{"property": "localScale.x", "keys": [[0, 1], {"time": 1, "valeu": 2}]}],
      "events": [{"time": 1, "fucntion": "Ring"}]})"));
  EXPECT_EQ(issues, (std::vector<SchemaIssue>{
                        {"curves[0].keys[1]", "unknown key \"valeu\" (did you mean \"value\"?)"},
                        {"events[0]", "unknown key \"fucntion\" (did you mean \"function\"?)"},
                        {"", "unknown key \"lenght\" (did you mean \"length\"?)"},
                    }));
}

TEST(GameFileTest, WarningsGoToTheLogAndToEveryWatcher) {
  testsupport::LogCapture log;
  std::vector<std::string> seen;
  // The list of warnings is kept for the whole process, so earlier tests may have added to it.
  // Remembering its length lets the test look at its own lines only.
  const size_t before = GameFile::Warnings().size();
  const int id = GameFile::Watch([&](const std::string& line) { seen.push_back(line); });
  GameFile::Warn("scenes/Boot.json", {{"objects[0]", "unknown key \"tga\""}, {"", "unknown key \"x\""}});
  // The watcher captures a local vector, so it has to be removed before that goes. The warning
  // after this reaches the log and the list but not `seen`.
  GameFile::Unwatch(id);
  GameFile::Warn("scenes/Boot.json", {{"", "after"}});
  EXPECT_EQ(seen, (std::vector<std::string>{"scenes/Boot.json: objects[0]: unknown key \"tga\"",
                                            "scenes/Boot.json: unknown key \"x\""}));
  // Copied once so that both iterators below belong to the same vector. The part after `before`
  // must equal the three captured log lines, one for each issue.
  const std::vector<std::string> all = GameFile::Warnings();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            log.Lines(engine::LogLevel::Warning));
  EXPECT_EQ(log.Lines(engine::LogLevel::Warning),
            (std::vector<std::string>{"scenes/Boot.json: objects[0]: unknown key \"tga\"",
                                      "scenes/Boot.json: unknown key \"x\"", "scenes/Boot.json: after"}));
}

}  // namespace
