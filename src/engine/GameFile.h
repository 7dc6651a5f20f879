#pragma once
// Game files (scenes, templates, UI packages, sound banks, materials, animation clips) read as
// JSON, checked against the schema of their kind, and what is wrong with them reported in the
// host's words, naming the file, the place in it and the reason.
//
// Each kind's schema is written once, beside the code that reads the kind, and serves both
// checks: the packer and `velmora check` refuse a file with issues; the loaders take the file
// as it is but warn about each issue through GameFile::Warn, which also tells the watchers
// (a strict run counts them as failures).
//
//   static const Schema kBank = Schema().Key("audioClips", Schema::ArrayOf(Schema::String()))
//                                       .Key("isLooping", Schema::Boolean());
//   for (const auto& issue : kBank.Check(json)) ...   // {"isLoping", "unknown key ... (did you
//                                                     //  mean \"isLooping\"?)"}

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// One thing wrong in a file: where (a JSON path such as objects[2].components[0].fields,
// empty for the whole file) and what.
struct SchemaIssue {
  std::string path;
  std::string message;

  bool operator==(const SchemaIssue&) const = default;
};

class Schema {
 public:
  // Checks one value at `path`, adding what is wrong with it.
  using Rule = std::function<void(const nlohmann::json& value, const std::string& path,
                                  std::vector<SchemaIssue>& issues)>;

  // A key the object may hold; `rule` checks its value (none: any value).
  Schema& Key(std::string key, Rule rule = nullptr);
  Schema& Keys(const std::vector<std::string>& keys);
  // Any key, each value checked by `rule` (a map such as a package's components by name).
  Schema& AnyKey(Rule rule);

  // The issues of `value` as this object: not an object, keys it does not know (with the
  // nearest known key as a hint) and what the rules of its keys find.
  std::vector<SchemaIssue> Check(const nlohmann::json& value) const;
  void Check(const nlohmann::json& value, const std::string& path, std::vector<SchemaIssue>& issues) const;

  // The rules for values. Object keeps a reference to the schema (so that a schema may hold
  // itself, as an object its children): name it, as a static, so that it outlives the rule.
  static Rule Object(const Schema& schema);
  static Rule ArrayOf(Rule element);
  static Rule String();
  static Rule Number();
  static Rule Boolean();
  // [x, y, z] and the like: an array of `count` numbers.
  static Rule Numbers(size_t count);
  // Any of the rules' kinds; the issues of the last when none fits.
  static Rule Either(Rule a, Rule b);

  // " (did you mean \"colour\"?)" for the nearest of `known`, or "".
  static std::string Hint(std::string_view word, const std::vector<std::string>& known);
  static std::string UnknownKey(std::string_view key, const std::vector<std::string>& known);

 private:
  std::vector<std::pair<std::string, Rule>> keys_;
  Rule anyKey_;
};

class GameFile {
 public:
  // The file's JSON. Text that is not JSON throws std::runtime_error
  // "FILE:LINE:COLUMN: not valid JSON: <what was found and what was expected>"; nesting deeper
  // than `maxDepth` throws "FILE: nests deeper than N levels".
  static nlohmann::json Parse(std::string_view text, const std::string& file, int maxDepth = 256);

  // The parser's error for `text` as "FILE:LINE:COLUMN: not valid JSON: <what was found and
  // what was expected>".
  static std::string Describe(const nlohmann::json::parse_error& error, std::string_view text,
                              const std::string& file);
  // "FILE: PATH: MESSAGE" (no PATH for the whole file).
  static std::string Describe(const std::string& file, const SchemaIssue& issue);

  // Each issue as a warning line, also handed to the watchers and kept for Warnings.
  static void Warn(const std::string& file, const std::vector<SchemaIssue>& issues);
  // Every warning line so far, in order: what a strict run fails on at its end.
  static std::vector<std::string> Warnings();
  using Watcher = std::function<void(const std::string& line)>;
  // Returns an id for Unwatch; watchers are called on the thread that warns.
  static int Watch(Watcher watcher);
  static void Unwatch(int id);
};

}  // namespace engine
