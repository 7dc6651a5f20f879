/*
 * Colours the renderers below an object from a table that maps a material name to parameter names
 * and one colour list per time of day. OnWake picks the time and loads the table into cfgDict;
 * OnStart needs that index to decide which renderers and materials to collect, then applies the
 * colours. UpdateAllColor can be called again after dyType changes, as it works from the collected
 * lists. Because pool blocks and skinned materials can be shared beyond this component,
 * OnDestroyed writes the daytime colours back to them.
 */
#include "view/SceneDY.h"

#include <cctype>
#include <deque>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/Log.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "engine/render/Renderer.h"
#include "tables/TableReader.h"
#include "tables/TableStream.h"
#include "view/BaseMatBlock.h"
#include "view/MatBlockPool.h"
#include "view/SceneRef.h"

using engine::Color;

namespace {

const std::vector<std::string>& ColorList(const table::DayAndNightDefine& row, SceneDYType type) {
  switch (type) {
    case SceneDYType::黄昏:
      return row.time2;
    case SceneDYType::黑夜:
      return row.time3;
    case SceneDYType::日出:
      return row.time4;
    default:
      return row.time1;
  }
}

std::string FullPath(const engine::SceneObject& object) {
  std::string path = object.Name();
  for (engine::Transform* t = object.transform().Parent(); t; t = t->Parent())
    path = t->Object().Name() + "/" + path;
  return path;
}

// The renderers of one kind in the active part of the subtree, in hierarchy order.
template <class R, class F>
void ForEachActive(engine::SceneObject& object, F&& f) {
  if (!object.ActiveInHierarchy()) return;
  for (const auto& component : object.Components())
    if (auto* renderer = dynamic_cast<R*>(component.get());
        renderer && renderer->Enabled() && !renderer->IsDestroyed())
      f(*renderer);
  for (const auto& child : std::vector(object.transform().Children())) ForEachActive<R>(*child, f);
}

// Returns the first live block component with a key; one with an empty key is passed over, as the
// pool gives it no block.
BaseMatBlock* KeyedBlockComponent(const engine::SceneObject& object) {
  for (const auto& component : object.Components())
    if (auto* b = dynamic_cast<BaseMatBlock*>(component.get()); b && !b->IsDestroyed() && !b->key.empty())
      return b;
  return nullptr;
}

std::optional<SceneDYType> TimeOfDayFromSetting(const std::string& v) {
  if (v == "day") return SceneDYType::白天;
  if (v == "dusk") return SceneDYType::黄昏;
  if (v == "night") return SceneDYType::黑夜;
  if (v == "sunrise") return SceneDYType::日出;
  return std::nullopt;
}

}  // namespace

std::string_view SceneDYTypeName(SceneDYType type) {
  switch (type) {
    case SceneDYType::白天:
      return "白天";
    case SceneDYType::黄昏:
      return "黄昏";
    case SceneDYType::黑夜:
      return "黑夜";
    case SceneDYType::日出:
      return "日出";
  }
  return "";
}

void SceneDY::Configure(const nlohmann::json& f) {
  if (auto d = f.find("dyType"); d != f.end()) {
    if (d->is_number_integer()) {
      dyType = static_cast<SceneDYType>(d->get<int>());
    } else {
      std::string name = d->get<std::string>();
      bool found = false;
      for (int v = 0; v < 4 && !found; ++v)
        if (SceneDYTypeName(static_cast<SceneDYType>(v)) == name) {
          dyType = static_cast<SceneDYType>(v);
          found = true;
        }
      if (!found) throw std::invalid_argument("dyType " + name + " names no time of day");
    }
    lastDyType = dyType;
  }
}

void SceneDY::OnWake() {
  std::string setting = engine::Application::Setting("timeOfDay");
  if (auto type = TimeOfDayFromSetting(setting)) dyType = lastDyType = *type;
  LoadConfig();
}

void SceneDY::LoadConfig() {
  std::string path = engine::Application::AppDataPath() + kArtConfigPath;
  // Clearing first means that a bad header or a failed read leaves an empty table, with which
  // nothing is recoloured.
  config = table::ArtConfig();
  cfgDict.clear();
  try {
    table::TableStream stream = table::TableStream::FromFile(path);
    table::TableReader reader(stream);
    if (reader.ReadHeader(table::ArtConfig::GetBuildID()) != table::HeaderResult::Ok) {
      GM::Log::e("combine file crack!");
      return;
    }
    table::ArtConfig::Deserialize(config, reader);
    // For a material listed twice the first row wins, since emplace does not overwrite.
    for (const auto& row : config.DayAndNight) cfgDict.emplace(row.material, row);
  } catch (const std::exception& e) {
    config.Clear();
    cfgDict.clear();
    GM::Log::e(fmt::format("SceneDY: the art table {} cannot be read: {}", path, e.what()));
  }
}

void SceneDY::OnStart() {
  rendererList.clear();
  ForEachActive<engine::MeshRenderer>(Object(), [this](engine::MeshRenderer& renderer) {
    // A renderer with a keyed block stays out of rendererList: its colours arrive through the
    // pool's block for that key.
    if (BaseMatBlock* keyed = KeyedBlockComponent(renderer.Object())) {
      keyed->SetEnabled(true);  // it registers with the pool as it starts
    } else if (engine::Material* material = renderer.sharedMaterial()) {
      if (cfgDict.count(material->Name())) rendererList.push_back(engine::HandleOf(&renderer));
    } else {
      GM::Log::w(fmt::format("【材质缺失】check by SceneDY：{0}", FullPath(renderer.Object())));
    }
  });
  matList.clear();
  ForEachActive<engine::SkinnedMeshRenderer>(Object(), [this](engine::SkinnedMeshRenderer& renderer) {
    for (const auto& material : renderer.sharedMaterials) {
      if (!material || !cfgDict.count(material->Name())) continue;
      bool taken = false;
      // Keeps one entry per material name, so a material used by several renderers is written once
      // per update.
      for (const auto& m : matList) taken = taken || m->Name() == material->Name();
      if (!taken) matList.push_back(material);
    }
  });
  UpdateAllColor();
}

template <class Set>
void SceneDY::ForEachColorPair(const table::DayAndNightDefine& row, SceneDYType type, Set set) {
  const auto& colors = ColorList(row, type);
  // Pairs names and colours by position and stops at the shorter list: three parameters with two
  // colours set the first two.
  for (size_t k = 0; k < row.param.size() && k < colors.size(); ++k) {
    // Caught per pair, so one bad colour does not cost the row its others.
    try {
      set(row.param[k], HexToColor(colors[k]));
    } catch (const std::invalid_argument&) {
      GM::Log::e(fmt::format("SceneDY: material {} has the colour '{}' for {}, which is not RRGGBB; skipped",
                             row.material, colors[k], row.param[k]));
    }
  }
}

void SceneDY::ApplyRowTo(engine::PropertyBlock& block, const table::DayAndNightDefine& row,
                         SceneDYType type) {
  ForEachColorPair(row, type, [&block](const std::string& name, Color c) { block.SetColor(name, c); });
}

void SceneDY::UpdateAllColor() {
  for (const auto& weak : rendererList) {
    auto renderer = weak.lock();
    if (!renderer || renderer->IsDestroyed()) continue;
    std::string key = renderer->sharedMaterial() ? renderer->sharedMaterial()->Name() : "";
    // The key is worked out on each update: a renderer that has gained a keyed block component
    // since OnStart is coloured by that key instead of its material name.
    if (BaseMatBlock* keyed = KeyedBlockComponent(renderer->Object())) key = keyed->key;
    auto row = cfgDict.find(key);
    if (row == cfgDict.end()) continue;
    engine::PropertyBlock block;
    ApplyRowTo(block, row->second, dyType);
    renderer->SetPropertyBlock(&block);
  }
  UpdateBlockColor(dyType);
  UpdateTrainColor(dyType);
}

void SceneDY::UpdateBlockColor(SceneDYType type) {
  MatBlockPool* pool = MatBlockPool::Instance;
  if (!pool) return;
  // The blocks are rewritten before UpdateAllMeshRenderer has the components apply them; a key the
  // table does not list keeps its colours.
  for (auto& [key, block] : pool->blocks)
    if (auto row = cfgDict.find(key); row != cfgDict.end()) ApplyRowTo(*block, row->second, type);
  GM::Log::i("===============更新日夜==?" + Object().Name() + " " + std::string(SceneDYTypeName(type)));
  pool->UpdateAllMeshRenderer();
}

// Writes to the material itself, so other renderers using it change too and the colour stays until
// something sets it again.
void SceneDY::UpdateTrainColor(SceneDYType type) {
  for (const auto& material : matList)
    if (auto row = cfgDict.find(material->Name()); row != cfgDict.end())
      ForEachColorPair(row->second, type,
                       [&material](const std::string& name, Color c) { material->SetColor(name, c); });
}

// Parses two digits per channel, most significant first: FF8000 gives 255 / 255 = 1, 128 / 255 =
// about 0.502 and 0. The cache key is the whole text, trailing characters included, and a text
// that fails is not cached, so it throws each time.
Color SceneDY::HexToColor(const std::string& hex) {
  if (auto cached = hexColorDict.find(hex); cached != hexColorDict.end()) return cached->second;
  if (hex.size() < 6) throw std::invalid_argument("a colour needs six hexadecimal digits");
  auto digit = [&hex](size_t i) {
    char c = hex[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not a hexadecimal digit");
    return std::isdigit(static_cast<unsigned char>(c))
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
  };
  auto channel = [&digit](size_t at) { return static_cast<float>(digit(at) * 16 + digit(at + 1)) / 255.0f; };
  Color color{1, 0, 0, 1};
  color.r = channel(0);
  color.g = channel(2);
  color.b = channel(4);
  hexColorDict.emplace(hex, color);
  return color;
}

// Plain renderers drop their property block and need no colours written back. The pool's blocks
// and the skinned materials have no such override to remove, so they are set to the daytime
// colours; the block step does nothing if the pool is already gone.
void SceneDY::OnDestroyed() {
  for (const auto& weak : rendererList)
    if (auto renderer = weak.lock(); renderer && !renderer->IsDestroyed())
      renderer->SetPropertyBlock(nullptr);
  UpdateBlockColor(SceneDYType::白天);
  UpdateTrainColor(SceneDYType::白天);
}

// Reads the same table format as SceneDY::LoadConfig but reports failure by an empty set, without
// logging: a wrong header and an unreadable file look alike to the caller.
std::set<std::string> SceneMatListEditor::ReadMaterialNames(const std::string& path) {
  std::set<std::string> names;
  try {
    table::TableStream stream = table::TableStream::FromFile(path);
    table::TableReader reader(stream);
    table::ArtConfig art;
    if (reader.ReadHeader(table::ArtConfig::GetBuildID()) != table::HeaderResult::Ok) return names;
    table::ArtConfig::Deserialize(art, reader);
    for (const auto& row : art.DayAndNight) names.insert(row.material);
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

bool SceneMatListEditor::IsTrain(std::string_view name) {
  return name.starts_with("TL_") || name.starts_with("Tl_");
}

std::vector<engine::SceneObject*> SceneMatListEditor::FindAllNamed(engine::SceneObject& root,
                                                                   std::string_view name) {
  std::vector<engine::SceneObject*> found;
  std::deque<engine::SceneObject*> queue;
  // Only the children are queued, so root itself is not a candidate.
  for (const auto& child : root.transform().Children()) queue.push_back(child.get());
  while (!queue.empty()) {
    engine::SceneObject* object = queue.front();
    queue.pop_front();
    if (object->Name() == name) {
      found.push_back(object);
      // Not queueing the children of a match keeps nested objects of the same name out of the
      // result.
      continue;
    }
    for (const auto& child : object->transform().Children()) queue.push_back(child.get());
  }
  return found;
}
