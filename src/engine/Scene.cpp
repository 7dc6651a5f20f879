/*
 * Turns JSON scene descriptions into live object trees and switches the world from one scene to
 * the next. Load does this at once, while LoadAsync only queues a request that
 * World::ProgressSceneLoads carries out over later frames. Both read the file through
 * ReadSceneFile, replace the current scene and then run BuildScene, which feeds the registered
 * sections to their readers before building the objects. Schema issues found while reading go to
 * GameFile::Warn; the build steps make their own checks and throw on what they cannot use.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameFile.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace engine {
namespace {

// A function-local static is set up on first use, so the folder can be set or read even during
// static initialisation.
std::string& folder() {
  static std::string path = "scenes";
  return path;
}

nlohmann::json ReadSceneFile(const std::string& name) {
  std::string path = folder() + "/" + name + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("scene '" + name + "' not found (" + path + ")");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    nlohmann::json description = GameFile::Parse(text, path);
    if (!description.is_object() || !description.value("objects", nlohmann::json::array()).is_array())
      throw std::runtime_error("no \"objects\" array");
    GameFile::Warn(path, Scenes::FileSchema().Check(description));
    return description;
  } catch (const std::exception& e) {
    // Parse and structure errors leave as one kind of exception that names the scene. A missing
    // file has already thrown above, with its own message.
    throw std::runtime_error("scene '" + name + "' is malformed: " + e.what());
  }
}

// A component: its type must be registered, and its fields those the type reads (when the
// type declares them).
void CheckComponent(const nlohmann::json& c, const std::string& path, std::vector<SchemaIssue>& issues) {
  static const Schema shape =
      Schema().Key("type", Schema::String()).Key("enabled", Schema::Boolean()).Key("fields");
  shape.Check(c, path, issues);
  if (!c.is_object()) return;
  auto type = c.find("type");
  if (type == c.end() || !type->is_string()) {
    // Only a missing type is added here; one that is present but not a string is a matter for the
    // shape check above.
    if (type == c.end()) issues.push_back({path, "needs a \"type\""});
    return;
  }
  const std::string name = type->get<std::string>();
  if (!ComponentRegistry::Has(name)) {
    issues.push_back({path + ".type", "unknown component type \"" + name + "\"" +
                                          Schema::Hint(name, ComponentRegistry::Names())});
    return;
  }
  auto fields = c.find("fields");
  const std::vector<std::string>* known = ComponentRegistry::KnownKeys(name);
  if (fields == c.end() || !known) return;
  if (!fields->is_object()) {
    issues.push_back({path + ".fields", "must be a JSON object, not " + fields->dump()});
    return;
  }
  // Only the names of the fields are compared. A wrong value type shows up later, when the
  // component's Configure reads it in BuildTree.
  for (const auto& [key, value] : fields->items())
    if (std::find(known->begin(), known->end(), key) == known->end())
      issues.push_back(
          {path + ".fields", "unknown " + name + " field \"" + key + "\"" + Schema::Hint(key, *known)});
}

struct Section {
  std::string key;
  std::function<void(const nlohmann::json&)> read;
  Schema::Rule check;
};

// A vector rather than a map, because its order is the order in which sections are read.
std::vector<Section>& sections() {
  static std::vector<Section> s;
  return s;
}

void BuildScene(const nlohmann::json& description) {
  // Walks the registered sections, not the file's keys, so the order of keys in the file has no
  // effect.
  for (const auto& [key, read, check] : sections())
    if (auto section = description.find(key); section != description.end()) read(*section);
  // Each Build call activates its tree before the next begins, so an object that wakes early
  // cannot find those listed after it in the file.
  for (const auto& object : description["objects"]) Scenes::Build(object, nullptr);
}

// A missing key gives the fallback, but a present one must have exactly three elements: "scale":
// [2, 2] throws instead of being filled up.
Vector3 ReadVector(const nlohmann::json& j, const char* key, Vector3 fallback) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  if (!it->is_array() || it->size() != 3) throw std::runtime_error(std::string(key) + " must be [x, y, z]");
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

// A component reads its fields itself, so the JSON library's error does not say which field
// was wrong; it does name the type that was found ("..., but is string"), which picks out the
// fields of that type.
std::string DescribeFieldTypeError(const nlohmann::json& fields, const nlohmann::json::type_error& e) {
  std::string reason = e.what();
  // Example: "[json.exception.type_error.302] type must be number, but is string" loses its
  // bracketed prefix, and found becomes "string". With fields {"speed": "fast", "size": 2} the
  // result is: field "speed": type must be number, but is string.
  if (auto bracket = reason.find("] "); reason.starts_with("[json.exception") && bracket != std::string::npos)
    reason.erase(0, bracket + 2);
  const std::string marker = ", but is ";
  const auto at = reason.find(marker);
  if (at == std::string::npos || !fields.is_object()) return "a field has the wrong type: " + reason;
  const std::string found = reason.substr(at + marker.size());
  std::string names;
  // Lists every top-level field of the found type, so several names are candidates, not culprits.
  // A value nested deeper is not searched for, and the text then says just "a field".
  for (const auto& [key, value] : fields.items())
    if (value.type_name() == found) names += (names.empty() ? "\"" : ", \"") + key + "\"";
  return (names.empty() ? std::string("a field") : "field " + names) + ": " + reason;
}

}  // namespace

void Scenes::AddSection(std::string key, std::function<void(const nlohmann::json& section)> read,
                        Schema::Rule check) {
  auto& all = sections();
  auto same = std::find_if(all.begin(), all.end(), [&](const auto& section) { return section.key == key; });
  // Assigned in place, so a replaced section keeps its position in the reading order.
  if (same != all.end())
    *same = {std::move(key), std::move(read), std::move(check)};
  else
    all.push_back({std::move(key), std::move(read), std::move(check)});
}

// Builds the tree without waking anything; the caller wakes it once it is in place, so wake
// steps see the whole tree.
std::shared_ptr<SceneObject> Scenes::BuildTree(const nlohmann::json& d, std::vector<SceneObject*>& built) {
  if (!d.is_object() || !d.contains("name") || !d["name"].is_string())
    throw std::runtime_error("every object needs a \"name\"");
  auto object = std::make_shared<SceneObject>(d["name"].get<std::string>());
  object->SetTag(d.value("tag", std::string("Untagged")));
  if (auto layer = d.find("layer"); layer != d.end()) {
    int number = layer->is_string() ? Layers::NameToLayer(layer->get<std::string>()) : layer->get<int>();
    // Names and numbers pass the same range check, which keeps SetLayer within 0 to kCount - 1.
    if (number < 0 || number >= Layers::kCount) throw std::runtime_error("unknown layer " + layer->dump());
    object->SetLayer(number);
  }
  if (auto t = d.find("transform"); t != d.end()) {
    object->transform().SetLocalPosition(ReadVector(*t, "position", {}));
    object->transform().SetLocalEulerAngles(ReadVector(*t, "rotation", {}));
    object->transform().SetLocalScale(ReadVector(*t, "scale", {1, 1, 1}));
  }
  // Parents are listed before their children. The list does not own the objects: its pointers hold
  // only while the returned tree lives.
  built.push_back(object.get());
  for (const auto& c : d.value("components", nlohmann::json::array())) {
    std::string type = c.value("type", std::string());
    auto component = ComponentRegistry::Create(type);
    if (!component) throw std::runtime_error("unknown component type '" + type + "' on " + object->Name());
    const nlohmann::json fields = c.value("fields", nlohmann::json::object());
    try {
      component->Configure(fields);
    } catch (const nlohmann::json::type_error& e) {
      throw std::runtime_error("object '" + object->Name() + "', component " + type + ": " +
                               DescribeFieldTypeError(fields, e));
    }
    component->SetEnabled(c.value("enabled", true));
    object->components_.push_back(std::move(component));
    // Set after Configure and SetEnabled have run, so component code reached from those two cannot
    // rely on object_.
    object->components_.back()->object_ = object.get();
  }
  for (const auto& child : d.value("children", nlohmann::json::array())) {
    auto built_child = BuildTree(child, built);
    // The links are written directly. A parent owns its children through shared pointers, and the
    // child's link back is a plain pointer.
    built_child->transform_.parent_ = object.get();
    object->transform_.children_.push_back(std::move(built_child));
  }
  // Records only the object's own flag; whether it is active in the hierarchy is worked out in
  // Build, once the tree is in place.
  object->activeSelf_ = d.value("active", true);
  return object;
}

const Schema& Scenes::ObjectSchema() {
  static const Schema transform = Schema()
                                      .Key("position", Schema::Numbers(3))
                                      .Key("rotation", Schema::Numbers(3))
                                      .Key("scale", Schema::Numbers(3));
  // The schema refers to itself for "children" while still being constructed, so this depends on
  // Schema::Object keeping the address and not reading the schema yet. Being static, the object
  // stays at that address.
  static const Schema object = Schema()
                                   .Key("name", Schema::String())
                                   .Key("active", Schema::Boolean())
                                   .Key("tag", Schema::String())
                                   .Key("layer", Schema::Either(Schema::String(), Schema::Number()))
                                   .Key("transform", Schema::Object(transform))
                                   .Key("components", Schema::ArrayOf(&CheckComponent))
                                   .Key("children", Schema::ArrayOf(Schema::Object(object)));
  return object;
}

// Built anew on each call, unlike ObjectSchema, because sections may be added between loads.
Schema Scenes::FileSchema() {
  Schema file;
  file.Key("objects", Schema::ArrayOf(Schema::Object(ObjectSchema())));
  for (const auto& section : sections()) file.Key(section.key, section.check);
  return file;
}

void Scenes::SetFolder(std::string path) {
  folder() = std::move(path);
}
Scene& Scenes::Current() {
  return World::Get().CurrentScene();
}

std::shared_ptr<SceneObject> Scenes::Build(const nlohmann::json& description, Transform* parent) {
  std::vector<SceneObject*> built;
  auto root = BuildTree(description, built);
  World& world = World::Get();
  // Every object gets its scene and starts out inactive before any is activated, so the update at
  // the end begins from a known state.
  for (SceneObject* o : built) {
    o->scene_ = &world.CurrentScene();
    o->activeInHierarchy_ = false;
  }
  root->scene_ = &world.CurrentScene();
  world.CurrentScene().roots_.push_back(root);
  if (parent) root->transform().SetParent(parent, false);
  world.MarkDirty();
  // Comes last because activation can run component code, which needs the scene, the parent and
  // the whole tree. Under an inactive parent the tree stays inactive whatever its own flags say;
  // without a parent, only its own flags count.
  root->UpdateActiveInHierarchy(parent ? parent->Object().ActiveInHierarchy() : true);
  return root;
}

void Scenes::Load(const std::string& name) {
  // Read before the scene is replaced, so a missing or malformed file throws with the old scene
  // still current. A failure while building comes after the switch and leaves the new scene partly
  // built.
  nlohmann::json description = ReadSceneFile(name);
  World& world = World::Get();
  world.ReplaceScene(std::make_unique<Scene>(name));
  try {
    BuildScene(description);
  } catch (const std::exception& e) {
    throw std::runtime_error(folder() + "/" + name + ".json: " + e.what());
  }
}

// Touches no file, so a missing scene is not reported here but by ProgressSceneLoads.
std::shared_ptr<SceneLoad> Scenes::LoadAsync(const std::string& name) {
  auto load = std::make_shared<SceneLoad>();
  load->name_ = name;
  load->requestFrame_ = Time::frameCount;
  World::Get().TrackLoad(load);
  return load;
}

void World::ProgressSceneLoads() {
  for (size_t i = 0; i < loads_.size(); ++i) {
    // A copy of the shared pointer keeps the load alive after it is erased from the list. The loop
    // goes by index because component code run during a build may request further loads.
    auto load = loads_[i];
    // A load requested in frame 5, even by a frame-start hook that runs before this phase, is read
    // in frame 6 and switches in frame 7 at the earliest.
    if (!load->parsed_ && load->requestFrame_ < Time::frameCount) {
      try {
        load->description_ = ReadSceneFile(load->name_);
      } catch (const std::exception& e) {
        load->error_ = e.what();
      }
      // Set after a failed read too, so the file is not tried again; the error is kept until
      // activation is allowed.
      load->parsed_ = true;
      load->SetProgress(0.9f);
      continue;  // the switch comes at the earliest in the next frame
    }
    if (!load->parsed_ || !load->allowSceneActivation) continue;
    // Stepping i back makes the loop's increment land on the element that moved into this slot. At
    // index 0 the unsigned value wraps round and the increment brings it back to 0.
    loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i--));
    if (load->error_.empty()) {
      ReplaceScene(std::make_unique<Scene>(load->name_));
      try {
        BuildScene(load->description_);
      } catch (const std::exception& e) {
        load->error_ = "scene '" + load->name_ + "' failed to load: " + e.what();
      }
    }
    // The game cannot go on without the scene it asked for: the run fails, naming it.
    if (!load->error_.empty()) {
      Log::Error(load->error_);
      Application::Fail(load->error_);
    }
    // Failed loads are finished as well. The current frame still runs to its end, and Player::Run
    // stops before the next one.
    load->Finish();
  }
}

}  // namespace engine
