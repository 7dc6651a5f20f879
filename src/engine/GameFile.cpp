// Game-file schemas, JSON reading with positions, and the warnings of the loaders.

#include "engine/GameFile.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/NearestName.h"

namespace engine {
namespace {

using nlohmann::json;

// Joins a parent path and a key: "objects[2]" and "name" give "objects[2].name". The empty path of
// the whole file adds no dot, so a top-level key stands alone.
std::string At(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

// Builds a rule from one of the json class's own type tests. The rule keeps the pointer `what`,
// not a copy of the text, so callers must pass a string literal or something that lives as long.
Schema::Rule Kind(bool (json::*is)() const noexcept, const char* what) {
  return [is, what](const json& value, const std::string& path, std::vector<SchemaIssue>& issues) {
    if (!(value.*is)()) issues.push_back({path, std::string("must be ") + what + ", not " + value.dump()});
  };
}

// Line and column (from 1) of a byte offset.
std::pair<size_t, size_t> LineAndColumn(std::string_view text, size_t offset) {
  // An offset past the end is cut back to the end, so an error at the end of the input still gets
  // a position.
  offset = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// The parser's explanation without its own prefix: "syntax error while parsing object key -
// unexpected '}'; expected string literal" becomes "unexpected '}'; expected string literal".
std::string Reason(const json::parse_error& e) {
  std::string reason = e.what();
  // The prefix up to the first ": " must go before the dash is searched for. Where a separator is
  // missing, the text stays as it is.
  if (auto colon = reason.find(": "); colon != std::string::npos) reason.erase(0, colon + 2);
  if (auto dash = reason.find(" - "); dash != std::string::npos) reason.erase(0, dash + 3);
  return reason;
}

// The mutex guards all three other fields. Ids only grow, so the id of a removed watcher is not
// handed out again, and `lines` keeps each warning until the process ends.
struct Watchers {
  std::mutex mutex;
  int next = 1;
  std::map<int, GameFile::Watcher> byId;
  std::vector<std::string> lines;
};

Watchers& watchers() {
  static Watchers* w = new Watchers;  // warnings may come during exit
  return *w;
}

}  // namespace

// Returns the schema itself so that calls can be chained. If a key is added twice, Check finds the
// first entry and the later rule is not used.
Schema& Schema::Key(std::string key, Rule rule) {
  keys_.emplace_back(std::move(key), std::move(rule));
  return *this;
}

// Adds the keys without a rule, so Check accepts whatever value they hold.
Schema& Schema::Keys(const std::vector<std::string>& keys) {
  for (const auto& key : keys) Key(key);
  return *this;
}

// The rule applies just to keys that Key has not named, and a second call replaces the first one's
// rule.
Schema& Schema::AnyKey(Rule rule) {
  anyKey_ = std::move(rule);
  return *this;
}

std::vector<SchemaIssue> Schema::Check(const json& value) const {
  std::vector<SchemaIssue> issues;
  Check(value, "", issues);
  return issues;
}

// Adds to `issues` without clearing it, so nested rules gather their findings in one list. A value
// that is not an object gives one issue and ends the check, since it has no keys to look at.
void Schema::Check(const json& value, const std::string& path, std::vector<SchemaIssue>& issues) const {
  if (!value.is_object()) {
    issues.push_back({path, "must be a JSON object, not " + value.dump()});
    return;
  }
  std::vector<std::string> known;
  for (const auto& [key, rule] : keys_) known.push_back(key);
  for (const auto& [key, item] : value.items()) {
    const std::string& name = key;  // clang before 16 cannot capture a structured binding
    auto it = std::find_if(keys_.begin(), keys_.end(), [&name](const auto& k) { return k.first == name; });
    if (it != keys_.end()) {
      // An empty rule means that the key is allowed with any value.
      if (it->second) it->second(item, At(path, key), issues);
    } else if (anyKey_) {
      anyKey_(item, At(path, key), issues);
    } else {
      // The issue carries the path of the object that holds the key; the key itself is named in
      // the message.
      issues.push_back({path, UnknownKey(key, known)});
    }
  }
}

Schema::Rule Schema::Object(const Schema& schema) {
  return [&schema](const json& value, const std::string& path, std::vector<SchemaIssue>& issues) {
    schema.Check(value, path, issues);
  };
}

// Runs `element` on each item under a path such as "objects[2]". An empty list passes. The rule
// must not be empty, because calling an empty std::function throws.
Schema::Rule Schema::ArrayOf(Rule element) {
  return [element](const json& value, const std::string& path, std::vector<SchemaIssue>& issues) {
    if (!value.is_array()) {
      issues.push_back({path, "must be a list, not " + value.dump()});
      return;
    }
    for (size_t i = 0; i < value.size(); ++i) element(value[i], path + "[" + std::to_string(i) + "]", issues);
  };
}

Schema::Rule Schema::String() {
  return Kind(&json::is_string, "a text");
}
Schema::Rule Schema::Number() {
  return Kind(&json::is_number, "a number");
}
Schema::Rule Schema::Boolean() {
  return Kind(&json::is_boolean, "true or false");
}

// A wrong type, a wrong length and an item that is not a number all give the same single issue for
// the whole list, not one for each item.
Schema::Rule Schema::Numbers(size_t count) {
  return [count](const json& value, const std::string& path, std::vector<SchemaIssue>& issues) {
    const bool ok = value.is_array() && value.size() == count &&
                    std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); });
    if (!ok)
      issues.push_back(
          {path, "must be a list of " + std::to_string(count) + " numbers, not " + value.dump()});
  };
}

// The findings of `a` go to a local list, so they do not count against a value that `b` accepts.
// When both fail, only those of `b` are reported.
Schema::Rule Schema::Either(Rule a, Rule b) {
  return [a, b](const json& value, const std::string& path, std::vector<SchemaIssue>& issues) {
    std::vector<SchemaIssue> first;
    a(value, path, first);
    if (first.empty()) return;
    b(value, path, issues);
  };
}

std::string Schema::Hint(std::string_view word, const std::vector<std::string>& known) {
  const std::string nearest = NearestName(word, known);
  return nearest.empty() ? "" : " (did you mean \"" + nearest + "\"?)";
}

std::string Schema::UnknownKey(std::string_view key, const std::vector<std::string>& known) {
  return "unknown key \"" + std::string(key) + "\"" + Hint(key, known);
}

// The callback looks at the depth while the parser is still reading, so text nested too deeply is
// given up before the whole tree is built.
json GameFile::Parse(std::string_view text, const std::string& file, int maxDepth) {
  size_t deepAt = std::string_view::npos;
  auto bounded = [&](int depth, json::parse_event_t, json&) {
    if (depth > maxDepth) {
      // Only marks that the callback threw; the catch below compares it with npos, and the number
      // itself is not used.
      deepAt = 0;
      throw std::runtime_error("too deep");
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), bounded);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(Describe(e, text, file));
  } catch (const std::runtime_error&) {
    // A json::parse_error is not a std::runtime_error, so the two catches do not overlap. A
    // runtime error that the depth check did not raise goes on unchanged.
    if (deepAt == std::string_view::npos) throw;
    throw std::runtime_error(file + ": nests deeper than " + std::to_string(maxDepth) + " levels");
  }
}

std::string GameFile::Describe(const json::parse_error& error, std::string_view text,
                               const std::string& file) {
  // The parser counts the byte it stopped at from 1.
  const auto [line, column] = LineAndColumn(text, error.byte > 0 ? error.byte - 1 : 0);
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) +
         ": not valid JSON: " + Reason(error);
}

std::string GameFile::Describe(const std::string& file, const SchemaIssue& issue) {
  return file + ": " + (issue.path.empty() ? "" : issue.path + ": ") + issue.message;
}

void GameFile::Warn(const std::string& file, const std::vector<SchemaIssue>& issues) {
  for (const auto& issue : issues) {
    const std::string line = Describe(file, issue);
    Log::Warning(line);
    // The watchers are copied under the lock and called after it is released, so a watcher may
    // itself call Watch, Unwatch or Warnings without a deadlock. The copy is taken anew for each
    // issue.
    std::vector<Watcher> called;
    {
      std::lock_guard lock(watchers().mutex);
      watchers().lines.push_back(line);
      for (const auto& [id, watcher] : watchers().byId) called.push_back(watcher);
    }
    for (const auto& watcher : called) watcher(line);
  }
}

std::vector<std::string> GameFile::Warnings() {
  std::lock_guard lock(watchers().mutex);
  return watchers().lines;
}

// A new watcher hears later warnings only; earlier ones are available from Warnings.
int GameFile::Watch(Watcher watcher) {
  std::lock_guard lock(watchers().mutex);
  const int id = watchers().next++;
  watchers().byId.emplace(id, std::move(watcher));
  return id;
}

// An unknown id does nothing. A watcher that Warn has already copied on another thread may still
// be called after this returns.
void GameFile::Unwatch(int id) {
  std::lock_guard lock(watchers().mutex);
  watchers().byId.erase(id);
}

}  // namespace engine
