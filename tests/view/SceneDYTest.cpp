// SceneDY: the art table read from the app data folder, colours per time of day on plain
// renderers, pooled blocks and train materials, colour parsing, bad data and the reset; and
// the example's table against the example's map.

#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>

#include "MapFixture.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/render/Renderer.h"
#include "support/LogCapture.h"
#include "tables/TableJson.h"
#include "tables/TableWriter.h"
#include "view/BaseMatBlock.h"
#include "view/MatBlockPool.h"
#include "view/SceneDY.h"

using engine::Color;

namespace {

namespace fs = std::filesystem;

// Drives SceneDY through real frames against a small art table, then checks the colours that reach
// renderers, pooled blocks and materials. SetUp writes the table into a folder of its own and
// leaves the map object inactive, so each test adds its children first and then calls Start, which
// wakes everything at once. Table changes also belong before Start. Results are read from property
// blocks, from the shared materials and from captured log lines. The two plain tests at the end
// use no fixture and clean up the world themselves where they touch it.
class SceneDYTest : public viewtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // Cases run as processes side by side, beside other checkouts' test programs: each has its
    // own folder.
    appData = fs::temp_directory_path() /
              ("velmora_scenedy_" + std::to_string(::getpid()) + "_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A process id can come round again, so a folder left by an earlier run is cleared before use.
    fs::remove_all(appData);
    fs::create_directories(appData / "Plugins/Custom/SceneDY");
    engine::Application::SetFolders({"", "", appData.string()});
    // Several tests assert on log lines, so all three levels are switched on here; TearDown
    // switches them off again because the flags are static and would outlive the test.
    GM::Log::isLogInfo = GM::Log::isLogWarning = GM::Log::isLogError = true;
    // The rows hold the edge cases: Ground and ground differ in case alone, Ground has two
    // properties but one night colour, Roof fills all four columns, and Livery's first night
    // colour is not hexadecimal.
    WriteTable(R"({"DayAndNight": [
      {"material": "Ground", "param": ["_Color", "_HColor"], "time1": ["FF8000", "00FF00"], "time3": ["000080"]},
      {"material": "ground", "param": ["_Color"], "time1": ["FFFFFF"], "time3": ["FFFFFF"]},
      {"material": "Roof", "param": ["_Color"], "time1": ["ff0000"], "time2": ["00ff00"], "time3": ["400000"],
       "time4": ["0000ff"]},
      {"material": "Livery", "param": ["_Color", "_SColor"], "time1": ["0000FF", "00ff00"], "time3": ["zz0000", "002000"]}
    ]})");
    ground = std::make_shared<engine::Material>("Ground", "Toon");
    livery = std::make_shared<engine::Material>("Livery", "Toon");
    map = engine::SceneObject::Create("Map");
    map->SetActive(false);  // components wake and start once the test has built the map
  }
  void TearDown() override {
    GM::Log::isLogInfo = GM::Log::isLogWarning = GM::Log::isLogError = false;
    MapFixture::TearDown();
    fs::remove_all(appData);
  }

  // Turns readable JSON into the binary table: parsed into an ArtConfig, serialised by
  // WriteTableSet, then written over the previous file. The folder must exist already, since
  // ofstream creates none. The temporary stream closes at the end of its statement, so the bytes
  // are on file before Start runs.
  void WriteTable(const char* json) {
    table::ArtConfig art;
    table::FromJson(nlohmann::ordered_json::parse(json), art);
    auto bytes = table::WriteTableSet(art);
    std::ofstream(appData / "Plugins/Custom/SceneDY/ArtConfig.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Hangs a new object with a renderer of type R under the map. A null material leaves the
  // renderer's material list as it was, which is how a test gets a renderer without one. The raw
  // pointer stays usable because the scene, not this function's local, keeps the object alive.
  template <class R>
  R* Child(const char* name, std::shared_ptr<engine::Material> material) {
    auto object = engine::SceneObject::Create(name);
    object->transform().SetParent(&map->transform());
    auto* renderer = object->AddComponent<R>();
    if (material) renderer->sharedMaterials = {material};
    return renderer;
  }

  // The type is set while the map is still inactive, so the component sees it when it wakes. The
  // frame afterwards lets it start and apply its first colours. Call it after the children are in
  // place.
  SceneDY* Start(SceneDYType type) {
    auto* dy = map->AddComponent<SceneDY>();
    dy->dyType = type;
    map->SetActive(true);
    Frame();
    return dy;
  }

  // Compares whole lines, so a prefix or part of a message does not count as a match.
  bool Logged(const std::string& line) const {
    const auto lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  fs::path appData;
  testsupport::LogCapture log;
  std::shared_ptr<engine::Material> ground, livery;
  // Kept by the fixture so that tests can activate or destroy the map by hand.
  std::shared_ptr<engine::SceneObject> map;
};

TEST_F(SceneDYTest, NightColoursPlainRenderersPairingPropertiesByIndex) {
  auto* plain = Child<engine::MeshRenderer>("Field", ground);
  engine::SceneObject::Create("pool")->AddComponent<MatBlockPool>();  // the update line needs a pool
  Start(SceneDYType::黑夜);
  auto block = plain->GetPropertyBlock();
  // The night entry 000080 has blue 0x80 = 128, hence 128/255; the six digits carry no alpha,
  // which becomes 1.
  EXPECT_EQ(block.GetColor("_Color"), (Color{0, 0, 128 / 255.0f, 1}));
  EXPECT_FALSE(block.FindColor("_HColor"));  // one night colour for two properties
  EXPECT_TRUE(Logged("===============更新日夜==?Map 黑夜"));
}

TEST_F(SceneDYTest, EachTimeOfDayTakesItsOwnColumn) {
  auto* house = Child<engine::MeshRenderer>("House", std::make_shared<engine::Material>("Roof", "Toon"));
  SceneDY* dy = Start(SceneDYType::白天);
  // Pairs each type with the Roof row's column: time1 is ff0000, time2 00ff00, time3 400000 (0x40
  // = 64) and time4 0000ff.
  const std::pair<SceneDYType, Color> cases[] = {{SceneDYType::白天, {1, 0, 0, 1}},
                                                 {SceneDYType::黄昏, {0, 1, 0, 1}},
                                                 {SceneDYType::黑夜, {64 / 255.0f, 0, 0, 1}},
                                                 {SceneDYType::日出, {0, 0, 1, 1}}};
  for (const auto& [type, colour] : cases) {
    dy->dyType = type;
    // Changing dyType is followed by an explicit update, with no restart and no new frame between.
    dy->UpdateAllColor();
    EXPECT_EQ(house->GetPropertyBlock().GetColor("_Color"), colour) << SceneDYTypeName(type);
  }
}

TEST_F(SceneDYTest, HexColoursParseInEitherCaseAndAreCached) {
  SceneDY* dy = Start(SceneDYType::白天);
  Color c = dy->HexToColor("FF8000");
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  // 0x80 is 128, and 128/255 is about 0.50196.
  EXPECT_NEAR(c.g, 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  EXPECT_EQ(dy->HexToColor("ff8000"), c);
  EXPECT_EQ(dy->hexColorDict.count("FF8000"), 1u);
  // Three ways to fail: four digits, five digits, and six characters with a G that is no hex
  // digit.
  EXPECT_THROW(dy->HexToColor("FF80"), std::invalid_argument);
  EXPECT_THROW(dy->HexToColor("FF800"), std::invalid_argument);
  EXPECT_THROW(dy->HexToColor("GG8000"), std::invalid_argument);
}

TEST_F(SceneDYTest, KeyedBlocksTakeTheirColoursFromThePoolsSharedBlock) {
  engine::SceneObject::Create("pool")->AddComponent<MatBlockPool>();
  auto* roof = Child<engine::MeshRenderer>("House", std::make_shared<engine::Material>("Roof", "Toon"));
  auto* block = roof->Object().AddComponent<ToonMatBlock>();
  block->key = "Roof";
  block->SetEnabled(false);  // SceneDY enables it
  SceneDY* dy = Start(SceneDYType::黑夜);
  // A renderer whose object carries a block is left out of the plain list; its colours come
  // through the block instead.
  EXPECT_TRUE(dy->rendererList.empty());
  EXPECT_TRUE(block->Enabled());
  Frame();  // the enabled block starts, registers, then the next colour update reaches it
  dy->UpdateAllColor();
  EXPECT_EQ(roof->GetPropertyBlock().GetColor("_Color"), (Color{64 / 255.0f, 0, 0, 1}));
}

TEST_F(SceneDYTest, TrainMaterialsAreTakenOnceAndGetDayColoursBackOnDestroy) {
  Child<engine::SkinnedMeshRenderer>("TL_Train1", livery);
  Child<engine::SkinnedMeshRenderer>("TL_Train2", livery);
  SceneDY* dy = Start(SceneDYType::黑夜);
  // Both trains share one material, so it must be listed once. The next checks depend on that
  // list, hence the ASSERT.
  ASSERT_EQ(dy->matList.size(), 1u);
  // The bad night colour is reported with its material and skipped; the rest still apply.
  EXPECT_EQ(livery->GetColor("_SColor"), (Color{0, 32 / 255.0f, 0, 1}));
  EXPECT_TRUE(
      Logged("SceneDY: material Livery has the colour 'zz0000' for _Color, which is not RRGGBB; skipped"));
  // The fixture still holds the livery, so it can be read after the map is gone. The night values
  // must give way to the time1 column, 0000FF and 00ff00.
  engine::SceneObject::DestroyImmediate(map.get());
  EXPECT_EQ(livery->GetColor("_Color"), (Color{0, 0, 1, 1}));
  EXPECT_EQ(livery->GetColor("_SColor"), (Color{0, 1, 0, 1}));
}

TEST_F(SceneDYTest, MaterialNamesMatchExactlyAndMissingMaterialsAreReported) {
  auto* lower =
      Child<engine::MeshRenderer>("Lower", std::make_shared<engine::Material>("ground", "Standard"));
  Child<engine::MeshRenderer>("Bare", nullptr);
  Start(SceneDYType::白天);
  // White comes from the ground row. Matching without regard to case could have picked Ground's
  // FF8000 instead.
  EXPECT_EQ(lower->GetPropertyBlock().GetColor("_Color"), (Color{1, 1, 1, 1}));
  EXPECT_TRUE(Logged("【材质缺失】check by SceneDY：Map/Bare"));
}

TEST_F(SceneDYTest, ADamagedFileLeavesTheTableEmpty) {
  auto path = appData / "Plugins/Custom/SceneDY/ArtConfig.bin";
  // Opening for both reading and writing keeps the existing bytes; out alone would truncate the
  // file. One byte at the end is then overwritten, so the length stays the same and the content
  // differs.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(-1, std::ios::end);
  file.put('\x7f');
  // Closed before Start so that the changed byte is flushed when SceneDY reads the file.
  file.close();
  auto* plain = Child<engine::MeshRenderer>("Field", ground);
  SceneDY* dy = Start(SceneDYType::黑夜);
  EXPECT_TRUE(Logged("combine file crack!"));
  EXPECT_TRUE(dy->cfgDict.empty());
  EXPECT_FALSE(plain->HasPropertyBlock());
}

TEST_F(SceneDYTest, RemovingTheComponentShowsTheMaterialsAgain) {
  auto* plain = Child<engine::MeshRenderer>("Field", ground);
  SceneDY* dy = Start(SceneDYType::白天);
  // Shows that a block was there to begin with; without this the last check could pass for a
  // renderer never coloured.
  EXPECT_TRUE(plain->HasPropertyBlock());
  engine::SceneObject::DestroyComponent(dy);
  Frame();
  EXPECT_FALSE(plain->HasPropertyBlock());
}

// The example's map and its art table go together: a material the table leaves out keeps its
// day colours at every time of day (the lake stayed day-blue at night).
TEST(SceneDYExampleTest, TheExampleTableColoursEveryMaterialOfTheMapAtEveryTimeOfDay) {
  const fs::path example = fs::path(VELMORA_SOURCE_DIR) / "examples/railway";
  const auto scene = nlohmann::json::parse(std::ifstream(example / "scenes/Scene1.json"));
  table::ArtConfig art;
  table::FromJson(nlohmann::ordered_json::parse(std::ifstream(example / "art/ArtConfig.json")), art);
  for (const auto& [material, definition] : scene.at("materials").items()) {
    SCOPED_TRACE(material);
    const auto row = std::find_if(art.DayAndNight.begin(), art.DayAndNight.end(),
                                  [&](const table::DayAndNightDefine& r) { return r.material == material; });
    // An ASSERT, because the loop below would dereference the end iterator. It ends the test at
    // the first material without a row, and the trace names that material.
    ASSERT_NE(row, art.DayAndNight.end()) << "no row in the art table";
    // Colours pair with properties by index, so a column shorter than param would leave its last
    // properties uncoloured at that time of day.
    for (const auto* colours : {&row->time1, &row->time2, &row->time3, &row->time4})
      EXPECT_EQ(colours->size(), row->param.size());
  }
}

TEST(SceneMatListEditorTest, TrainNamesAndNamedDescendants) {
  EXPECT_TRUE(SceneMatListEditor::IsTrain("TL_Blue"));
  EXPECT_TRUE(SceneMatListEditor::IsTrain("Tl_Red"));
  EXPECT_FALSE(SceneMatListEditor::IsTrain("tl_Red"));
  // No fixture resets the world here, so the test does it before building its tree and again at
  // the end.
  engine::World::Get().Reset();
  auto root = engine::SceneObject::Create("root");
  auto add = [](engine::SceneObject& parent, const char* name) {
    auto o = engine::SceneObject::Create(name);
    o->transform().SetParent(&parent.transform());
    return o.get();
  };
  engine::SceneObject* a = add(*root, "Lamp");
  add(*a, "Lamp");  // below a match: not looked at
  // Two levels down, under a parent that does not match, so the search must go on through Street.
  // The expected list also fixes the order: a before b.
  engine::SceneObject* b = add(*add(*root, "Street"), "Lamp");
  EXPECT_EQ(SceneMatListEditor::FindAllNamed(*root, "Lamp"), (std::vector<engine::SceneObject*>{a, b}));
  engine::World::Get().Reset();
}

}  // namespace
