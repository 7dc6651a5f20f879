// The scripts' view of the map: every bound member of the camera classes is reachable, and
// taps, pans, raycasts and errors behave in Lua as in the host.

#include "MapFixture.h"
#include "assets/AssetBindings.h"
#include "engine/physics/Collider.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"
#include "view/CameraBound.h"
#include "view/CameraFollow.h"
#include "view/CameraManager.h"
#include "view/ClickComp.h"
#include "view/ViewBindings.h"

namespace {

// Runs Lua snippets against live camera objects and compares what the script returns with what the
// C++ side holds. SetUp binds the classes, builds a station, a manager and an object carrying the
// bound, zoom and follow components, then runs a frame so that their instances are ready. Each
// test sends a script through Lua, which returns one string, and most go on to read the same
// members directly from the host. State lasts from one script to the next within a test, so a
// global or callback set by an earlier snippet is there for a later one.
class ViewBindingsTest : public testsupport::LuaFixture<viewtest::MapFixture> {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // The host's classes before the engine's they extend: the order must not matter.
    BindView(lua);
    BindAssets(lua);
    BindEngine(lua);
    // Scripts name component classes by string as well as by table, so this comes before any
    // script runs.
    RegisterViewComponents();
    auto zone = engine::SceneObject::Create("Station");
    // Layer 8 is what the raycast test selects with the mask 1 << 8; its second cast uses 1 << 9
    // and must miss this object.
    zone->SetLayer(8);
    zone->AddComponent<engine::BoxCollider>();
    engine::SceneObject::Create("CameraManager")->AddComponent<CameraManager>();
    auto bounds = engine::SceneObject::Create("Bounds");
    // The rect is centred on its x and y: width 20 and height 10 at 0, 0 put the top left corner
    // at -10, 5, which the last test reads back.
    bounds->AddComponent<CameraBound>()->SetBound({0, 0, 20, 10});
    bounds->AddComponent<ZoomBound>();
    bounds->AddComponent<CameraFollow>();
    Frame();
  }
  // The script must return a string, so a snippet run for its effects alone ends with an empty
  // one.
  std::string Lua(const std::string& code) { return Run<std::string>(code); }
};

TEST_F(ViewBindingsTest, EveryBoundMemberIsReachable) {
  // Names that are not functions are collected rather than failing at the first, so the failure
  // message lists every missing member at once. HitTest is looked up on the class, the others on
  // instances.
  EXPECT_EQ(Lua(R"(
    local missing = {}
    local function check(object, names)
      for _, name in ipairs(names) do
        if type(object[name]) ~= "function" then missing[#missing + 1] = name end
      end
    end
    check(CS.CameraManager.instance, {"IsPointerOverUIObject", "IsUsingUI", "IsInScreen", "UpdateZoneTap",
      "ScreenCapture", "GetScreenCapture", "SaveScreenCapture", "UpdateCameraPan", "OnCameraPan",
      "OnStopCameraPan", "CheckBoard", "AddClickComp", "ShowBloom", "HideBloom", "ShowVignette",
      "HideVignette", "ShowContrast", "HideContrast", "ShowFXAA", "HideFXAA", "SetDepthEnabled",
      "HideLayer", "ShowLayer"})
    check(CS.CameraManager, {"HitTest"})
    check(CS.CameraFollow.Of(CS.Engine.SceneObject.Find("Bounds")), {"SetTarget"})
    return table.concat(missing, ",")
  )"),
            "");
}

// Distinct values written through every settable member land in that member's own field
// and read back through the binding; the read-only corners read the host's values.
TEST_F(ViewBindingsTest, EveryBoundFieldReachesItsOwnMember) {
  // A second camera lets the script swap the two roles: MainCamera receives this one and UICamera
  // the fixture's. A binding that crossed the two members would then show up on the host side.
  auto* ui = engine::SceneObject::Create("UICamera")->AddComponent<engine::Camera>();
  auto left = engine::SceneObject::Create("Left"), right = engine::SceneObject::Create("Right");
  // Setting Bound to 2 by 4 yields the corners -1, 2 and 1, -2. Writing _Bound afterwards changes
  // the size to 30 by 40 but not the corners, so the last value is still -1.0. The zoom limits are
  // set to 5 and 6 through the properties, raised by 10 through the underscored fields, and read
  // as 15 and 16, which shows that both names reach one field.
  EXPECT_EQ(Lua(R"(
    local find = CS.Engine.SceneObject.Find
    local m = CS.CameraManager.instance
    m.MainCamera = CS.Engine.Camera.Of(find("UICamera"))
    m.UICamera = CS.Engine.Camera.Of(find("MainCamera"))
    m.leftObj, m.rightObj = find("Left"), find("Right")
    m.deltaX = 1
    local b, z = CS.CameraBound.instance, CS.ZoomBound.instance
    b.Bound = CS.Engine.Rect(0, 0, 2, 4)
    z.MinZoomFactor, z.MaxZoomFactor = 5, 6
    local f = CS.CameraFollow.Of(find("Bounds"))
    f.followHeight, f.curdistance, f.followDistance = 7, 8, 9
    f.lookPos = CS.Engine.Vector3(10, 11, 12)
    f.target, f.camTransform = find("Left").transform, find("Right").transform
    f.moveSpeed = CS.Engine.Vector3(13, 14, 15)
    local tl, br = b.CameraClampTopLeftPosition, b.CameraClampBottomRightPosition
    local corners = table.concat({tl.x, tl.y, br.x, br.y}, " ")
    b._Bound = CS.Engine.Rect(1, 1, 30, 40) -- the field itself: the corners stay
    z._minZoomFactor = z._minZoomFactor + 10
    z._maxZoomFactor = z._maxZoomFactor + 10
    return table.concat({m.MainCamera.object.name, m.UICamera.object.name, m.leftObj.name, m.rightObj.name,
      m.deltaX, b.Bound.width, b.Bound.height, z.MinZoomFactor, z.MaxZoomFactor, f.followHeight,
      f.curdistance, f.followDistance, f.lookPos.x, f.lookPos.y, f.lookPos.z, corners,
      CS.RaycastTarget.ZONE, CS.RaycastTarget.GROUND, f.target.object.name, f.camTransform.object.name,
      f.moveSpeed.z, b._Bound.width, b.CameraClampTopLeftPosition.x}, " ")
  )"),
            "UICamera MainCamera Left Right 1.0 30.0 40.0 15.0 16.0 7.0 8.0 9.0 10.0 11.0 12.0 -1.0 2.0 1.0 "
            "-2.0 0 1 "
            "Left Right 15.0 30.0 -1.0");
  auto* manager = CameraManager::instance;
  // The host's members are weak references, so each is locked before comparing; the objects
  // themselves are kept alive elsewhere.
  EXPECT_EQ(manager->MainCamera.lock().get(), ui);
  EXPECT_EQ(manager->UICamera.lock().get(), camera);
  EXPECT_EQ(manager->leftObj.lock(), left);
  EXPECT_EQ(manager->rightObj.lock(), right);
  EXPECT_EQ(manager->deltaX, 1);
  // The 40 was written through _Bound, so the host's accessor reads the field and not a copy from
  // the earlier setter.
  EXPECT_EQ(CameraBound::instance->Bound().height, 40);
  EXPECT_EQ(ZoomBound::instance->MinZoomFactor(), 15);
  EXPECT_EQ(ZoomBound::instance->MaxZoomFactor(), 16);
  auto* follow = engine::SceneObject::Find("Bounds")->GetComponent<CameraFollow>();
  EXPECT_EQ(follow->target.lock().get(), &left->transform());
  EXPECT_EQ(follow->camTransform.lock().get(), &right->transform());
  EXPECT_EQ(follow->moveSpeed, (engine::Vector3{13, 14, 15}));
  EXPECT_EQ(follow->followHeight, 7);
  EXPECT_EQ(follow->curdistance, 8);
  EXPECT_EQ(follow->followDistance, 9);
  EXPECT_EQ(follow->lookPos, (engine::Vector3{10, 11, 12}));
  // The three flags can only differ pairwise: each is set alone in turn.
  const std::string flags[] = {"isStopUpdate", "isStopClick", "isStopMove"};
  // Each script clears all three flags before setting one, so no value carries over from the round
  // before.
  for (const std::string& flag : flags) {
    EXPECT_EQ(Lua("local m = CS.CameraManager.instance\n"
                  "m.isStopUpdate, m.isStopClick, m.isStopMove = false, false, false\n"
                  "m." +
                  flag +
                  " = true\n"
                  "return tostring(m." +
                  flag + ")"),
              "true");
    // Compares all three at once. For isStopClick the expected triple is false, true, false, so a
    // binding that wrote a neighbour's flag fails here even if it reads back true in Lua.
    EXPECT_EQ((std::vector<bool>{manager->isStopUpdate, manager->isStopClick, manager->isStopMove}),
              (std::vector<bool>{flag == flags[0], flag == flags[1], flag == flags[2]}))
        << flag;
  }
}

// The map's component classes are found, added and reached as the engine's are, and come
// back as their own class.
TEST_F(ViewBindingsTest, ComponentClassesWorkWithGetComponentAddComponentAndOf) {
  // The three lookups must give equal values in Lua, not merely equivalent objects. Components
  // freshly added or untouched show their defaults (50.0, 0.0 and 10.0), a class the object lacks
  // comes back as nil, and a table that is no component class raises an error that pcall catches.
  EXPECT_EQ(
      Lua(R"(
    local obj, station = CS.Engine.SceneObject.Find("Bounds"), CS.Engine.SceneObject.Find("Station")
    local byClass, byName, of = obj:GetComponent(CS.CameraFollow), obj:GetComponent("CameraFollow"),
      CS.CameraFollow.Of(obj)
    local added = station:AddComponent(CS.ClickComp)
    added.param = "platform 2"
    local byString = station:AddComponent("CameraFollow")
    local ok, err = pcall(function() return obj:GetComponent(CS.Engine.Vector3) end)
    return table.concat({tostring(byClass == byName and byName == of), byClass.followDistance,
      obj:GetComponent(CS.ZoomBound).MaxZoomFactor, CS.ClickComp.Of(station).param,
      station:GetComponent("ClickComp").param, byString.curdistance, tostring(CS.ClickComp.Of(obj)),
      tostring(CS.CameraManager.Of(station)), err:match("the table is not a component class")}, " | ")
  )"),
      "true | 50.0 | 0.0 | platform 2 | platform 2 | 10.0 | nil | nil | the table is not a component class");
  // The value set from Lua is read from the host's own component, so the script did not work on a
  // copy.
  EXPECT_EQ(engine::SceneObject::Find("Station")->GetComponent<ClickComp>()->param, "platform 2");
}

TEST_F(ViewBindingsTest, TapsPansRaycastsAndErrorsFromLua) {
  // The callback stores into a Lua global, which the later script reads. It runs during the frames
  // below, not here.
  Lua(R"(
    local m = CS.CameraManager.instance
    m:AddClickComp(CS.Engine.SceneObject.Find("Station"), "station", function() tapped = "yes" end)
    m.deltaX = 0
    return ""
  )");
  // Press and release fall in separate frames at the same point, which makes a tap and not a pan.
  // The press position also serves as the start of the pan in the next script.
  Frame([] { engine::Input::Press({100, 50}); });
  Frame([] { engine::Input::Release({100, 50}); });
  // The pan event lies 30 pixels right of the press at 100 and turns deltaX from 0 to 1. HitTest
  // returns two values, the flag and the hit, and the hit is nil on a miss. Passing nil as the
  // event must surface as a Lua error that mentions null, not bring down the process.
  EXPECT_EQ(Lua(R"(
    local m = CS.CameraManager.instance
    local evt = CS.CameraEvent()
    evt.point = CS.Engine.Vector2(130, 50) -- 30 pixels right of the press
    m:OnCameraPan(evt)
    local ray = CS.Engine.Ray(CS.Engine.Vector3(0, 0, -10), CS.Engine.Vector3(0, 0, 1))
    local struck, hit = CS.CameraManager.HitTest(ray, 100, 1 << 8)
    local missed, miss = CS.CameraManager.HitTest(ray, 100, 1 << 9)
    local ok, err = pcall(function() m:OnCameraPan(nil) end)
    local corner = CS.CameraBound.instance.CameraClampTopLeftPosition
    return table.concat({tapped, m.deltaX, tostring(struck), hit.transform.object.name, tostring(missed),
      tostring(miss), tostring(ok), tostring(err:find("null") ~= nil), corner.x, corner.y}, " ")
  )"),
            "yes 1.0 true Station false nil false true -10.0 5.0");
  // Takes effect at once, without a frame, so the next script already finds the manager without
  // its main camera.
  engine::SceneObject::DestroyImmediate(&camera->Object());
  // The host's error must arrive as a failed pcall carrying its message.
  EXPECT_EQ(Lua(R"(
    local ok, err = pcall(function() CS.CameraManager.instance:IsInScreen(CS.Engine.Vector3(0, 0, 0)) end)
    return tostring(ok) .. " " .. err:match("no main camera")
  )"),
            "false no main camera");
}

}  // namespace
