// The scripts' view of assets, pools and Utils: every bound member, a whole load-spawn-release
// flow in Lua, errors reaching the scripts, and the main host running the pools' frame step
// right after the scripts' frame hook.

#include <gtest/gtest.h>

#include "AssetsTestSupport.h"
#include "assets/AssetBindings.h"
#include "assets/AssetManager.h"
#include "assets/PoolManager.h"
#include "assets/UtilsBindings.h"
#include "boot/Main.h"
#include "common/CommonBindings.h"
#include "engine/ContentBundle.h"
#include "engine/SpriteAtlases.h"
#include "engine/World.h"
#include "pack/ScriptPacker.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/engine/EngineBindings.h"

using assettest::Fixture;

namespace {

// Gives each test an empty world with one AssetManager in it and leaves the scripts unstarted. A
// test first calls Start with the text of its entry module, then uses Lua to run probes in the
// same script environment and compares the returned string. The manager is not initialised here,
// so a test that loads assets calls initMode itself.
class AssetBindingsTest : public ::testing::Test {
 protected:
  // The members log and player are built before this body runs, so the capture already sees
  // anything logged here. World, components and class bindings have to be in place before Start,
  // because the main host brings up the scripts during its first frame.
  AssetBindingsTest() {
    Fixture();
    engine::World::Get().Reset();
    RegisterAssetComponents();
    Velmora::RegisterBootComponents();
    // This only stores the hook; the bindings are made later, when a Lua state is set up. Every
    // group that a test reaches through CS has to be listed here.
    LuaManager::bindClasses = [](luabind::State& lua) {
      BindEngine(lua);
      BindScriptHost(lua);
      BindCommon(lua);
      BindAssets(lua);
      BindUtils(lua);
    };
    // Scripts reach this component as CS.AssetManager.Instance, so it has to exist before any
    // script code runs.
    engine::SceneObject::Create("AssetManager")->AddComponent<AssetManager>();
  }
  // The world goes first, so that components are gone before the Lua state and the bundles they
  // may refer to. The atlases are unloaded after that, once their users have been dropped. These
  // are process-wide, so anything left behind would show up in the next test.
  ~AssetBindingsTest() override {
    engine::World::Get().Reset();
    LuaManager::ResetForTests();
    engine::ContentBundle::CloseAll(true);
    engine::SpriteAtlases::UnloadUnused();
    Velmora::Main::Instance = nullptr;
  }

  // Packs the entry module and starts the main host on the first frame.
  void Start(const std::string& main) {
    // The entry module gets a GetContainer that returns nil in front, so a test supplies only the
    // functions it cares about. The file is overwritten and packed again into the shared packaged
    // folder for each test.
    assettest::WriteFile(Fixture().scripts / "main.lua", "function GetContainer() return nil end\n" + main);
    pack::ScriptPacker::Pack(Fixture().scripts, Fixture().packaged, {});
    engine::SceneObject::Create("Main")->AddComponent<Velmora::Main>();
    // One step is enough to start the host and create the script environment. The assertion below
    // returns from Start alone, so after a failure the calling test still runs on.
    player.Step();
    ASSERT_NE(LuaManager::Env(), nullptr);
  }
  // The result is read as a string, so chunks run only for their effect end by returning an empty
  // one. All chunks share one environment, which is why a global set in one call, such as state or
  // held, can be read in the next.
  std::string Lua(const std::string& code) {
    return LuaManager::Env()->Run<std::string>(code, "probe", &LuaManager::scriptEnv());
  }

  // Declared before player and therefore destroyed after it, so lines logged while the player goes
  // down are still captured.
  assettest::LogCapture log;
  engine::Player player{engine::Player::Settings{}};
};

// Names that are not functions are collected, so an empty part before the first bar means none is
// missing. The fields are then written and read back: Editor reads as 0, and the whole numbers 3
// and 4 come back as 3.0 and 4.0 because they are stored as floating point. Setting root to nil
// must read back as nil.
TEST_F(AssetBindingsTest, EveryBoundMemberIsReachable) {
  Start("function Main() end");
  EXPECT_EQ(Lua(R"(
    local missing = {}
    local function check(object, names)
      for _, name in ipairs(names) do
        if type(object[name]) ~= "function" then missing[#missing + 1] = name end
      end
    end
    local am = CS.AssetManager.Instance
    check(am, {"initMode", "LoadAssetGameObject", "LoadAssetGameObjectAsync", "LoadAssetTexture2DAsync",
               "UnloadAsset", "QueryCache", "PushCache", "ClearCache"})
    check(CS.Dravik.PoolManager.Instance, {"Update", "WarmPool", "SpawnObjectAsync", "ReleaseObject", "PrintStatus"})
    check(CS.Utils, {"CreateInstance", "FileStreamLoadTexture", "FileReadAllText", "FileWriteAllText", "GetSprite",
                     "SetBtnSprite", "GetChildGameObject", "GetDateTimeBySeconds", "GetTimeString", "RemoveChildren",
                     "FocusItemInScrollY", "FocusItemInScrollX", "CleanMemory"})
    am.loadMode = CS.AssetLoadMode.Editor
    am.clearCacheDuration = 3
    am.cacheDataResidentTime = 4
    local pools = CS.Dravik.PoolManager.Instance
    pools.logStatus = true
    pools.root = CS.Engine.SceneObject.Create("r").transform
    local fields = tostring(am.loadMode) .. " " .. am.clearCacheDuration .. " " .. am.cacheDataResidentTime .. " " ..
                   tostring(pools.logStatus) .. " " .. pools.root.object.name
    pools.root = nil
    pools.logStatus = false
    return table.concat(missing, ",") .. "|" .. fields .. "|" .. tostring(pools.root)
  )"),
            "|0 3.0 4.0 true r|nil");
}

// The results go into the global table state, because the asynchronous callbacks fire in later
// frames, after this chunk has returned.
TEST_F(AssetBindingsTest, ScriptsLoadCacheSpawnAndReleaseThroughTheBindings) {
  Start("function Main() end");
  Lua(R"(
    local am = CS.AssetManager.Instance
    am:initMode("AssetBundler", 10, 60)
    state = {}
    local prefab = am:LoadAssetGameObject("train.prefabab")
    state.sync = prefab.name
    am:LoadAssetGameObjectAsync("a.prefabab", function(t) state.async = t.name end)
    am:LoadAssetTexture2DAsync("plain.textureab", function(t) state.texture = t.width .. "x" .. t.height end)
    am:PushCache("trains/red", prefab)
    local cached = am:QueryCache("trains/red")
    state.cached = cached.cacheName .. " " .. cached.cacheObj.name
    state.none = tostring(am:QueryCache("nothing"))
    local pools = CS.Dravik.PoolManager.Instance
    -- The cached object comes back as the template it is, fit for a pool.
    pools:WarmPool(cached.cacheObj, 1)
    pools:SpawnObjectAsync(prefab, function(train)
      state.spawned = train.name .. " " .. tostring(train.activeSelf)
      pools:ReleaseObject(train)
      state.released = tostring(train.activeSelf)
    end)
    pools:PrintStatus()
    return ""
  )");
  // In Lua the comparison binds tighter than "and", so the text is "true" only once all three
  // results are there; until then it is "nil". The released entry needs no check of its own, since
  // the callback that sets spawned sets it too before returning.
  ASSERT_TRUE(assettest::StepUntil(player, [&] {
    return Lua("return tostring(state.async and state.texture and state.spawned ~= nil)") == "true";
  }));
  // The size 5x4 is that of the fixture's Plain.png. The pool's copy carries the "(Clone)" suffix
  // and is active when handed over, then inactive right after its release, while an unknown cache
  // key gives nil.
  EXPECT_EQ(
      Lua("return state.sync .. '|' .. state.async .. '|' .. state.texture .. '|' .. state.cached .. '|' .. "
          "state.none .. '|' .. state.spawned .. '|' .. state.released"),
      "Train|A|5x4|trains/red Train|nil|Train(Clone) true|false");
  // WarmPool made one slot, and the spawn request already held it when PrintStatus ran, before the
  // callback released it. Hence one in use out of one.
  EXPECT_EQ(log.Count("Object Pool for Prefab: Train In Use: 1 Total 1"), 1u);
}

// A loaded template tells its name, placement and its components' settings before any copy
// of it exists.
TEST_F(AssetBindingsTest, ATemplateIsReadBeforeItIsInstanced) {
  // The expected values come from the fixture sources: Train is placed at 1, 2, 3 and has the
  // children Wagon and Badge, and Spark has start size 3 and one burst of 12, which Lua reads at
  // index 1. Scale and rotation are not given there, so the defaults show.
  Start("function Main() end");
  EXPECT_EQ(
      Lua(R"(
    local am = CS.AssetManager.Instance
    am:initMode("AssetBundler", 10, 60)
    local train, spark = am:LoadAssetGameObject("train.prefabab"), am:LoadAssetGameObject("spark.prefabab")
    local t = train.transform
    local ps = spark:GetComponent(CS.Engine.ParticleSystem)
    return table.concat({tostring(train.activeSelf), tostring(t.localPosition), tostring(t.localScale),
      tostring(t.localRotation), t.childCount, tostring(train:GetComponent("ParticleSystem")),
      ps.startSize, ps.bursts[1].count, ps.shape.type, tostring(spark:GetComponent("Component") ~= nil)}, " | ")
  )"),
      "true | Engine.Vector3(1, 2, 3) | Engine.Vector3(1, 1, 1) | Engine.Quaternion(0, 0, 0, 1) | 2 | nil | "
      "3 | 12 | point | true");
  // Find searches the scene, so a null result shows that loading a template does not put it there.
  EXPECT_TRUE(engine::SceneObject::Find("Train") == nullptr) << "nothing was instanced";
}

TEST_F(AssetBindingsTest, UtilsReachScenesFilesSpritesAndTheGarbageCollector) {
  Start("function Main() end");
  // The fixtures create neither of these two folders, so reading the text back also shows that
  // writing creates missing parents.
  std::string file = (Fixture().root / "notes/deep/n.txt").string();
  EXPECT_EQ(Lua(R"(
    local am = CS.AssetManager.Instance
    am:initMode(CS.AssetLoadMode.AssetBundler, 10, 60)
    local prefab = am:LoadAssetGameObject("train.prefabab")
    local parent = CS.Engine.SceneObject.Create("parent")
    local a = CS.Utils.CreateInstance(prefab)
    local b = CS.Utils.CreateInstance(prefab, parent.transform, false)
    local c = CS.Utils.CreateInstance(a)
    local badge = CS.Utils.GetChildGameObject(b, "Badge")
    local icon = CS.Utils.GetSprite("UI_Common", "icon")
    CS.Utils.FileWriteAllText(")" +
                file + R"(", "héllo")
    local text = CS.Utils.FileReadAllText(")" +
                file + R"(")
    local out = table.concat({a.name, tostring(b.activeSelf), b.transform.parent.object.name, c.name, badge.name,
                              icon.name, tostring(CS.Utils.GetSprite("UI_Common", "none")), text,
                              tostring(CS.Utils.FileReadAllText("/nonexistent/file"))}, ",")
    CS.Utils.RemoveChildren(b)
    return out .. "," .. b.transform.childCount
  )"),
            "Train,false,parent,Train,Badge,icon,nil,héllo,nil,0");
  // The script holds a sprite: the first clean-up finds the atlas in use, and collects the
  // script's dropped hold; the second unloads the atlas.
  EXPECT_NE(engine::SpriteAtlases::Find("ui_common_sa"), nullptr);
  // The global keeps the sprite reachable after this chunk ends, until the next one sets it to
  // nil.
  Lua("held = CS.Utils.GetSprite('UI_Common', 'icon') return ''");
  Lua("held = nil CS.Utils.CleanMemory() return ''");
  EXPECT_NE(engine::SpriteAtlases::Find("ui_common_sa"), nullptr);
  Lua("CS.Utils.CleanMemory() return ''");
  EXPECT_EQ(engine::SpriteAtlases::Find("ui_common_sa"), nullptr);
}

TEST_F(AssetBindingsTest, ContractErrorsReachTheScripts) {
  // Each try passes the method and its object separately, as pcall needs a plain function, and
  // records "ok" or the error text. The first attempt has to come before initMode to get its
  // message. The last one passes nil as an explicit parent, which is an error, whereas leaving the
  // parent out is allowed.
  Start("function Main() end");
  EXPECT_EQ(
      Lua(R"(
    local am = CS.AssetManager.Instance
    local errors = {}
    local function try(f, ...) local ok, e = pcall(f, ...) errors[#errors + 1] = ok and "ok" or tostring(e) end
    try(am.LoadAssetGameObject, am, "train.prefabab")
    am:initMode(CS.AssetLoadMode.AssetBundler, 10, 60)
    local prefab = am:LoadAssetGameObject("train.prefabab")
    local pools = CS.Dravik.PoolManager.Instance
    try(am.LoadAssetGameObjectAsync, am, "train.prefabab", nil)
    pools:WarmPool(prefab, 1)
    try(pools.WarmPool, pools, prefab, 1)
    try(pools.SpawnObjectAsync, pools, nil, function() end)
    try(CS.Utils.CreateInstance, nil)
    try(CS.Utils.CreateInstance, prefab, nil, true)
    return table.concat(errors, "\n")
  )"),
      "AssetManager.initMode has not been called: call "
      "CS.AssetManager.Instance:initMode(CS.AssetLoadMode.AssetBundler, 10, 60) once in the scripts before "
      "the "
      "first load or sound, for example in Main() (the two numbers are the cache sweep's interval and how "
      "long "
      "an unused asset stays cached, in seconds)\nLoadAssetAsync needs a completion callback\n"
      "Pool for prefab Train has already been created\n"
      "SpawnObjectAsync needs a template\nCreateInstance needs a template\nCreateInstance needs a parent");
}

TEST_F(AssetBindingsTest, TheMainHostStepsThePoolsRightAfterTheScriptsFrameHook) {
  // MainUpdate runs every frame, so the hookFrame guard keeps it from warming the same pool twice,
  // which raises an error.
  Start(R"(
    function Main()
      local am = CS.AssetManager.Instance
      am:initMode(CS.AssetLoadMode.AssetBundler, 10, 60)
      prefab = am:LoadAssetGameObject("b.prefabab")
    end
    function MainUpdate()
      if hookFrame then return end
      hookFrame = CS.Engine.Time.frameCount
      local pools = CS.Dravik.PoolManager.Instance
      pools:WarmPool(prefab, 1)
      pools:SpawnObjectAsync(prefab, function() spawnFrame = CS.Engine.Time.frameCount end)
    end
  )");
  // The hook first runs in the frame after the start, and so does the pools' step that fills
  // the slot.
  EXPECT_TRUE(Lua("return tostring(hookFrame)") == "nil");
  // Start already used frame 1, so this is frame 2, the first in which MainUpdate runs.
  player.Step();
  // Equal numbers prove the order within the frame: had the pools stepped before the hook, the
  // request would still be waiting and spawnFrame would read "nil".
  EXPECT_EQ(Lua("return hookFrame .. ' ' .. tostring(spawnFrame)"), "2 2");
}

}  // namespace
