#pragma once
// SceneDY: recolours the scene below its object for one of four times of day from the art
// table ("/Plugins/Custom/SceneDY/ArtConfig.bin" under the app data folder): a fresh
// property block on each plain mesh renderer whose material the table lists, the pool's
// shared blocks for renderers with a block component, and the shared materials of skinned
// renderers (the trains) directly. No blending: each time of day has its own colours.
//
// Scene-file fields: "dyType" (0..3 or a value name). The run setting "timeOfDay" (day,
// dusk, night, sunrise) overrides it when the component wakes.
//
// SceneMatList and SceneMatListEditor are scene-editing aids with no run-time behaviour.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "tables/ArtConfig.h"

namespace engine {
class Material;
class MeshRenderer;
class PropertyBlock;
class Renderer;
class SceneObject;
}  // namespace engine

enum class SceneDYType : int32_t { 白天 = 0, 黄昏 = 1, 黑夜 = 2, 日出 = 3 };

// The value's name ("白天", ...); other values have no name ("").
std::string_view SceneDYTypeName(SceneDYType type);

class SceneDY : public engine::Component {
 public:
  static constexpr const char* kArtConfigPath = "/Plugins/Custom/SceneDY/ArtConfig.bin";

  SceneDYType dyType = SceneDYType::白天;
  SceneDYType lastDyType = SceneDYType::白天;
  table::ArtConfig config;
  std::vector<std::weak_ptr<engine::MeshRenderer>> rendererList;
  std::vector<std::shared_ptr<engine::Material>> matList;
  std::map<std::string, table::DayAndNightDefine> cfgDict;
  std::map<std::string, engine::Color> hexColorDict;

  void LoadConfig();
  void UpdateAllColor();
  void UpdateBlockColor(SceneDYType type);
  void UpdateTrainColor(SceneDYType type);
  // RRGGBB (either letter case; anything after the sixth character is ignored) to a colour
  // with alpha 1, cached. Throws std::invalid_argument for a shorter or non-hexadecimal text.
  engine::Color HexToColor(const std::string& hex);

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"dyType"}; }

 protected:
  void OnWake() override;
  void OnStart() override;
  void OnDestroyed() override;

 private:
  // Writes the row's colours for the time of day through `set`; a colour text that does not
  // parse is logged with its material and skipped.
  template <class Set>
  void ForEachColorPair(const table::DayAndNightDefine& row, SceneDYType type, Set set);
  void ApplyRowTo(engine::PropertyBlock& block, const table::DayAndNightDefine& row, SceneDYType type);
};

class SceneMatList : public engine::Component {
 public:
  std::vector<std::shared_ptr<engine::Material>> materialList;
  std::vector<std::weak_ptr<engine::SceneObject>> lightList;
  std::vector<std::weak_ptr<engine::MeshRenderer>> fogMeshRendererList;
  std::vector<std::weak_ptr<engine::Renderer>> trainRendererList;
};

class SceneMatListEditor : public engine::Component {
 public:
  // The material names of an art file; empty when it cannot be read.
  static std::set<std::string> ReadMaterialNames(const std::string& path);
  // Templates whose names start with "TL_" or "Tl_" are trains.
  static bool IsTrain(std::string_view templateName);
  // Every descendant of `root` named `name`, breadth first, not looking below a match.
  static std::vector<engine::SceneObject*> FindAllNamed(engine::SceneObject& root, std::string_view name);
};
