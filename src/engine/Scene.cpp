#include "engine/Scene.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Layers.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/UnknownKeys.h"
#include "engine/World.h"

namespace engine {
namespace {

std::string& folder() {
  static std::string path = "scenes";
  return path;
}

std::vector<std::pair<std::string, std::function<void(const nlohmann::json&)>>>& sections();

// Warns of the keys of a scene object (and its transform, components and children) that
// nothing reads.
void CheckObjectKeys(const std::string& path, const std::string& text, const nlohmann::json& object) {
  if (!object.is_object()) return;
  static const std::set<std::string> objectKeys = {"name",       "tag",      "layer", "transform",
                                                   "components", "children", "active"};
  static const std::set<std::string> transformKeys = {"position", "rotation", "scale"};
  static const std::set<std::string> componentKeys = {"type", "fields", "enabled"};
  const std::string where = "object '" + object.value("name", std::string()) + "'";
  for (const auto& [key, value] : object.items())
    if (!objectKeys.contains(key)) UnknownKeys::Report(path, text, key, where);
  if (auto t = object.find("transform"); t != object.end() && t->is_object())
    for (const auto& [key, value] : t->items())
      if (!transformKeys.contains(key)) UnknownKeys::Report(path, text, key, where + "'s transform");
  if (auto components = object.find("components"); components != object.end() && components->is_array())
    for (const auto& c : *components)
      if (c.is_object())
        for (const auto& [key, value] : c.items())
          if (!componentKeys.contains(key))
            UnknownKeys::Report(path, text, key, where + ", component " + c.value("type", std::string()));
  if (auto children = object.find("children"); children != object.end() && children->is_array())
    for (const auto& child : *children) CheckObjectKeys(path, text, child);
}

nlohmann::json ReadSceneFile(const std::string& name) {
  std::string path = folder() + "/" + name + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("scene '" + name + "' not found (" + path + ")");
  try {
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nlohmann::json description = nlohmann::json::parse(text);
    if (!description.is_object() || !description.value("objects", nlohmann::json::array()).is_array())
      throw std::runtime_error("no \"objects\" array");
    for (const auto& [key, value] : description.items())
      if (key != "objects" && std::none_of(sections().begin(), sections().end(),
                                           [&key](const auto& section) { return section.first == key; }))
        UnknownKeys::Report(path, text, key, "the scene");
    for (const auto& object : description["objects"]) CheckObjectKeys(path, text, object);
    return description;
  } catch (const std::exception& e) {
    throw std::runtime_error("scene '" + name + "' is malformed: " + e.what());
  }
}

std::vector<std::pair<std::string, std::function<void(const nlohmann::json&)>>>& sections() {
  static std::vector<std::pair<std::string, std::function<void(const nlohmann::json&)>>> s;
  return s;
}

void BuildScene(const nlohmann::json& description) {
  for (const auto& [key, read] : sections())
    if (auto section = description.find(key); section != description.end()) read(*section);
  for (const auto& object : description["objects"]) Scenes::Build(object, nullptr);
}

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
  if (auto bracket = reason.find("] "); reason.starts_with("[json.exception") && bracket != std::string::npos)
    reason.erase(0, bracket + 2);
  const std::string marker = ", but is ";
  const auto at = reason.find(marker);
  if (at == std::string::npos || !fields.is_object()) return "a field has the wrong type: " + reason;
  const std::string found = reason.substr(at + marker.size());
  std::string names;
  for (const auto& [key, value] : fields.items())
    if (value.type_name() == found) names += (names.empty() ? "\"" : ", \"") + key + "\"";
  return (names.empty() ? std::string("a field") : "field " + names) + ": " + reason;
}

}  // namespace

void Scenes::AddSection(std::string key, std::function<void(const nlohmann::json& section)> read) {
  auto& all = sections();
  auto same = std::find_if(all.begin(), all.end(), [&](const auto& section) { return section.first == key; });
  if (same != all.end())
    same->second = std::move(read);
  else
    all.emplace_back(std::move(key), std::move(read));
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
    if (number < 0 || number >= Layers::kCount) throw std::runtime_error("unknown layer " + layer->dump());
    object->SetLayer(number);
  }
  if (auto t = d.find("transform"); t != d.end()) {
    object->transform().SetLocalPosition(ReadVector(*t, "position", {}));
    object->transform().SetLocalEulerAngles(ReadVector(*t, "rotation", {}));
    object->transform().SetLocalScale(ReadVector(*t, "scale", {1, 1, 1}));
  }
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
    object->components_.back()->object_ = object.get();
  }
  for (const auto& child : d.value("children", nlohmann::json::array())) {
    auto built_child = BuildTree(child, built);
    built_child->transform_.parent_ = object.get();
    object->transform_.children_.push_back(std::move(built_child));
  }
  object->activeSelf_ = d.value("active", true);
  return object;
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
  for (SceneObject* o : built) {
    o->scene_ = &world.CurrentScene();
    o->activeInHierarchy_ = false;
  }
  root->scene_ = &world.CurrentScene();
  world.CurrentScene().roots_.push_back(root);
  if (parent) root->transform().SetParent(parent, false);
  world.MarkDirty();
  root->UpdateActiveInHierarchy(parent ? parent->Object().ActiveInHierarchy() : true);
  return root;
}

void Scenes::Load(const std::string& name) {
  nlohmann::json description = ReadSceneFile(name);
  World& world = World::Get();
  world.ReplaceScene(std::make_unique<Scene>(name));
  try {
    BuildScene(description);
  } catch (const std::exception& e) {
    throw std::runtime_error(folder() + "/" + name + ".json: " + e.what());
  }
}

std::shared_ptr<SceneLoad> Scenes::LoadAsync(const std::string& name) {
  auto load = std::make_shared<SceneLoad>();
  load->name_ = name;
  load->requestFrame_ = Time::frameCount;
  World::Get().TrackLoad(load);
  return load;
}

void World::ProgressSceneLoads() {
  for (size_t i = 0; i < loads_.size(); ++i) {
    auto load = loads_[i];
    if (!load->parsed_ && load->requestFrame_ < Time::frameCount) {
      try {
        load->description_ = ReadSceneFile(load->name_);
      } catch (const std::exception& e) {
        load->error_ = e.what();
      }
      load->parsed_ = true;
      load->SetProgress(0.9f);
      continue;  // the switch comes at the earliest in the next frame
    }
    if (!load->parsed_ || !load->allowSceneActivation) continue;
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
    load->Finish();
  }
}

}  // namespace engine
