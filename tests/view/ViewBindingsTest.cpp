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
#include "view/ViewBindings.h"

namespace {

class ViewBindingsTest : public testsupport::LuaFixture<viewtest::MapFixture> {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // The host's classes before the engine's they extend: the order must not matter.
    BindView(lua);
    BindAssets(lua);
    BindEngine(lua);
    auto zone = engine::SceneObject::Create("Station");
    zone->SetLayer(8);
    zone->AddComponent<engine::BoxCollider>();
    engine::SceneObject::Create("CameraManager")->AddComponent<CameraManager>();
    auto bounds = engine::SceneObject::Create("Bounds");
    bounds->AddComponent<CameraBound>()->SetBound({0, 0, 20, 10});
    bounds->AddComponent<ZoomBound>();
    bounds->AddComponent<CameraFollow>();
    Frame();
  }
  std::string Lua(const std::string& code) { return Run<std::string>(code); }
};

TEST_F(ViewBindingsTest, EveryBoundMemberIsReachable) {
  EXPECT_EQ(Lua(R"(
    local missing = {}
    local function check(object, names)
      for _, name in ipairs(names) do
        if object[name] == nil then missing[#missing + 1] = name end
      end
    end
    local m = CS.CameraManager.instance
    check(m, {"IsPointerOverUIObject", "IsUsingUI", "IsInScreen", "UpdateZoneTap", "ScreenCapture",
      "GetScreenCapture", "SaveScreenCapture", "UpdateCameraPan", "OnCameraPan", "OnStopCameraPan",
      "CheckBoard", "AddClickComp", "ShowBloom", "HideBloom", "ShowVignette", "HideVignette",
      "ShowContrast", "HideContrast", "ShowFXAA", "HideFXAA", "SetDepthEnabled", "HideLayer",
      "ShowLayer", "MainCamera", "isStopUpdate", "isStopClick", "isStopMove", "deltaX"})
    check(CS.CameraManager, {"HitTest", "instance"})
    check(CS.CameraBound.instance, {"Bound", "CameraClampTopLeftPosition", "CameraClampBottomRightPosition"})
    check(CS.ZoomBound.instance, {"MinZoomFactor", "MaxZoomFactor"})
    check(CS.CameraFollow.Of(CS.Engine.SceneObject.Find("Bounds")), {"SetTarget", "followHeight",
      "curdistance", "followDistance", "lookPos"})
    check(CS.RaycastTarget, {"ZONE", "GROUND"})
    return table.concat(missing, ",")
  )"),
            "");
}

TEST_F(ViewBindingsTest, TapsPansRaycastsAndErrorsFromLua) {
  Lua(R"(
    local m = CS.CameraManager.instance
    m:AddClickComp(CS.Engine.SceneObject.Find("Station"), "station", function() tapped = "yes" end)
    m.deltaX = 0
    return ""
  )");
  Frame([] { engine::Input::Press({100, 50}); });
  Frame([] { engine::Input::Release({100, 50}); });
  EXPECT_EQ(Lua(R"(
    local m = CS.CameraManager.instance
    local evt = CS.CameraEvent()
    evt.point = CS.Engine.Vector2(130, 50) -- 30 pixels right of the press
    m:OnCameraPan(evt)
    local ray = CS.Engine.Ray(CS.Engine.Vector3(0, 0, -10), CS.Engine.Vector3(0, 0, 1))
    local hit = CS.CameraManager.HitTest(ray, 100, 1 << 8)
    local miss = CS.CameraManager.HitTest(ray, 100, 1 << 9)
    local ok, err = pcall(function() m:OnCameraPan(nil) end)
    local corner = CS.CameraBound.instance.CameraClampTopLeftPosition
    return table.concat({tapped, m.deltaX, hit.transform.object.name, tostring(miss), tostring(ok),
      tostring(err:find("null") ~= nil), corner.x, corner.y}, " ")
  )"),
            "yes 1.0 Station nil false true -10.0 5.0");
  engine::SceneObject::DestroyImmediate(&camera->Object());
  EXPECT_EQ(Lua(R"(
    local ok, err = pcall(function() CS.CameraManager.instance:IsInScreen(CS.Engine.Vector3(0, 0, 0)) end)
    return tostring(ok) .. " " .. err:match("no main camera")
  )"),
            "false no main camera");
}

}  // namespace
