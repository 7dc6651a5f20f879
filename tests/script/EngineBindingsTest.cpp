// The engine kinds under CS.Engine as scripts use them: value maths, lights, renderers and
// their materials and property blocks, settings, system facts, resources, component lookups
// and handles, and the errors of calls that fit no form.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/AssetBindings.h"
#include "engine/Engine.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Texture2D.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

namespace fs = std::filesystem;

namespace {

// Formats numbers to three places with -0 shown as 0, so that expected texts are exact.
constexpr const char* kFormat = R"(
function n(x) if math.abs(x) < 5e-4 then x = 0 end return string.format('%.3f', x) end
function v3(v) return n(v.x) .. ' ' .. n(v.y) .. ' ' .. n(v.z) end
function c4(c) return n(c.r) .. ' ' .. n(c.g) .. ' ' .. n(c.b) .. ' ' .. n(c.a) end
E = CS.Engine
)";

class EngineBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    engine::RegisterEngineComponents();
    BindEngine(lua);
    BindAssets(lua);
    Run(kFormat);
  }
  void TearDown() override {
    engine::World::Get().Reset();
    LuaTest::TearDown();
  }

  // A cube drawn with a fresh material of that colour, on an object made in C++.
  engine::MeshRenderer& AddCube(const std::string& name, engine::Color color) {
    // The member keeps the shared pointer, so a test can still move or scale the cube through
    // `object` after this returns. A second call would replace the first cube's pointer.
    object = engine::SceneObject::Create(name);
    auto* renderer = object->AddComponent<engine::MeshRenderer>();
    renderer->mesh = engine::Mesh::Cube();
    auto material = std::make_shared<engine::Material>(name + "Paint", "Standard");
    material->SetColor("_Color", color);
    renderer->sharedMaterials = {material};
    return *renderer;
  }

  engine::Player player{engine::Player::Settings{}};
  std::shared_ptr<engine::SceneObject> object;
};

// The cases fix the rotation conventions. A yaw of 90 turns forward (+Z) to +X, a pitch of 90
// turns it down, and a roll of 90 turns right to up. Euler applies roll, then pitch, then yaw: for
// (90, 0, 30), roll takes right to (0.866, 0.5, 0), and pitch then carries the up part to forward,
// giving (0.866, 0, 0.5).
TEST_F(EngineBindingsTest, QuaternionMathsGivesKnownValues) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Several rows are edge cases. An axis of any length is normalised, but a zero axis gives no
  // rotation. Angles read back lie from 0 up to 360, so -10 becomes 350, and a pitch of 180 comes
  // back as the equal rotation (0, 180, 180). Slerp clamps its factor, so 2 gives the end value.
  // LookRotation still yields a definite up direction when it looks straight up or down.
  const Case cases[] = {
      {"E.Quaternion.Euler(0, 90, 0) * E.Vector3.forward", "1.000 0.000 0.000"},
      {"E.Quaternion.Euler(90, 0, 0) * E.Vector3.forward", "0.000 -1.000 0.000"},
      {"E.Quaternion.Euler(E.Vector3(0, 0, 90)) * E.Vector3.right", "0.000 1.000 0.000"},
      {"E.Quaternion.AngleAxis(180, E.Vector3.up) * E.Vector3(1, 0, 0)", "-1.000 0.000 0.000"},
      {"E.Quaternion.AngleAxis(90, E.Vector3(0, 5, 0)) * E.Vector3.forward", "1.000 0.000 0.000"},
      {"E.Quaternion.AngleAxis(90, E.Vector3.zero) * E.Vector3.forward", "0.000 0.000 1.000"},
      {"E.Quaternion.identity * E.Vector3(1, 2, 3)", "1.000 2.000 3.000"},
      {"(E.Quaternion.Euler(0, 90, 0) * E.Quaternion.Euler(0, 90, 0)) * E.Vector3.forward",
       "0.000 0.000 -1.000"},
      {"E.Quaternion.Euler(0, 90, 0) * (E.Quaternion.Euler(90, 0, 0) * E.Vector3.forward)",
       "0.000 -1.000 0.000"},
      {"E.Quaternion.Euler(10, 20, 30).eulerAngles", "10.000 20.000 30.000"},
      {"E.Quaternion.Euler(-10, 0, 0).eulerAngles", "350.000 0.000 0.000"},
      // Pitched straight up or down, the angles still give back the same rotation.
      {"E.Quaternion.Euler(90, 30, 0).eulerAngles", "90.000 30.000 0.000"},
      {"E.Quaternion.Euler(180, 0, 0).eulerAngles", "0.000 180.000 180.000"},
      {"E.Quaternion.Euler(0, -360, 0).eulerAngles", "0.000 0.000 0.000"},
      {"E.Quaternion.Euler(E.Quaternion.Euler(90, 0, 30).eulerAngles) * E.Vector3.right",
       "0.866 0.000 0.500"},
      {"E.Quaternion.Euler(E.Quaternion.Euler(-90, 45, 10).eulerAngles) * E.Vector3.right",
       "0.574 0.000 -0.819"},
      {"E.Quaternion.LookRotation(E.Vector3(1, 0, 0)).eulerAngles", "0.000 90.000 0.000"},
      {"E.Quaternion.LookRotation(E.Vector3(0, 0, -3)) * E.Vector3.forward", "0.000 0.000 -1.000"},
      {"E.Quaternion.LookRotation(E.Vector3(0, 1, 0)) * E.Vector3.up", "0.000 0.000 -1.000"},
      {"E.Quaternion.LookRotation(E.Vector3(0, -1, 0)) * E.Vector3.up", "0.000 0.000 1.000"},
      {"E.Quaternion.LookRotation(E.Vector3(1, 0, 1), E.Vector3(0, 1, 0)) * E.Vector3.forward",
       "0.707 0.000 0.707"},
      {"E.Quaternion.Inverse(E.Quaternion.Euler(30, 40, 50)) * (E.Quaternion.Euler(30, 40, 50) * "
       "E.Vector3(1, 2, "
       "3))",
       "1.000 2.000 3.000"},
      {"E.Quaternion.Slerp(E.Quaternion.identity, E.Quaternion.Euler(0, 90, 0), 0.5).eulerAngles",
       "0.000 45.000 0.000"},
      {"E.Quaternion.Slerp(E.Quaternion.identity, E.Quaternion.Euler(0, 90, 0), 2).eulerAngles",
       "0.000 90.000 0.000"},
      {"E.Quaternion.Lerp(E.Quaternion.identity, E.Quaternion.Euler(0, 90, 0), 0.5) * E.Vector3.forward",
       "0.707 0.000 0.707"},
      {"E.Vector3(E.Quaternion.Angle(E.Quaternion.identity, E.Quaternion.Euler(0, 90, 0)), "
       "E.Quaternion.Dot(E.Quaternion.identity, E.Quaternion.identity), 0)",
       "90.000 1.000 0.000"},
  };
  // v3 rounds to three places and turns tiny values into a plain 0, so text comparison tolerates
  // float error. The expression is streamed so that a failure names its row.
  for (const Case& c : cases)
    EXPECT_EQ(Eval<std::string>(std::string("v3(") + c.expression + ")"), c.expected) << c.expression;

  // Writing eulerAngles must replace all four parts of the quaternion. A half turn about Y has y =
  // sin 90 = 1 and w = cos 90 = 0, which differs in both from the identity it starts as.
  Run("q = E.Quaternion(0, 0, 0, 1); q.eulerAngles = E.Vector3(0, 180, 0)");
  EXPECT_EQ(Eval<std::string>("v3(q * E.Vector3.forward)"), "0.000 0.000 -1.000");
  EXPECT_EQ(Eval<std::string>("v3(E.Vector3(q.x, q.y, q.z)) .. ' ' .. n(q.w)"), "0.000 1.000 0.000 0.000");
}

TEST_F(EngineBindingsTest, VectorMathsAndOperators) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // The first row depends on Lua's operator precedence: (1, 2, 3) + (2, 2, 2) - (0, 0, 0.5) is (3,
  // 4, 4.5). With a number on the left, Lua takes the multiplication from the vector on the right,
  // so both orders must be handled. Normalising zero gives zero instead of a division by zero,
  // Lerp clamps a factor of 3 to the end point, and a Vector3 made from two numbers has z = 0.
  const Case cases[] = {
      {"E.Vector3(1, 2, 3) + E.Vector3(1, 1, 1) * 2 - E.Vector3(0, 0, 1) / 2", "3.000 4.000 4.500"},
      {"0.5 * -E.Vector3(2, 4, 6)", "-1.000 -2.000 -3.000"},
      {"E.Vector3(3, 0, 4).normalized", "0.600 0.000 0.800"},
      {"E.Vector3.zero.normalized", "0.000 0.000 0.000"},
      {"E.Vector3.Cross(E.Vector3.right, E.Vector3.up)", "0.000 0.000 1.000"},
      {"E.Vector3.Lerp(E.Vector3(0, 0, 0), E.Vector3(10, 20, 30), 0.25)", "2.500 5.000 7.500"},
      {"E.Vector3.Lerp(E.Vector3(0, 0, 0), E.Vector3(10, 20, 30), 3)", "10.000 20.000 30.000"},
      {"E.Vector3.Scale(E.Vector3(1, 2, 3), E.Vector3(2, 2, -1))", "2.000 4.000 -3.000"},
      {"E.Vector3(E.Vector3(3, 4, 0).magnitude, E.Vector3(3, 4, 0).sqrMagnitude, "
       "E.Vector3.Distance(E.Vector3(1, 1, 1), E.Vector3(1, 1, 3)))",
       "5.000 25.000 2.000"},
      {"E.Vector3(E.Vector3.Dot(E.Vector3(1, 2, 3), E.Vector3(4, 5, 6)), E.Vector3(1, 2).z, 0)",
       "32.000 0.000 0.000"},
      {"(function() local v = E.Vector2(3, 4) + E.Vector2(1, 1) * 2 return E.Vector3(v.x, v.y, v.magnitude) "
       "end)()",
       "5.000 6.000 7.810"},
      {"(function() local v = E.Vector2.Lerp(E.Vector2(0, 0), E.Vector2(4, 8), 0.5) "
       "return E.Vector3(v.x, v.y, E.Vector2.Distance(E.Vector2(0, 0), E.Vector2(3, 4))) end)()",
       "2.000 4.000 5.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Eval<std::string>(std::string("v3(") + c.expression + ")"), c.expected) << c.expression;
  // Separately made vectors compare by their parts and not by handle identity, which is what Lua
  // would use for two userdata without an __eq.
  EXPECT_TRUE(
      Eval<bool>("E.Vector3(1, 2, 3) == E.Vector3(1, 2, 3) and E.Vector3(1, 2, 3) ~= E.Vector3(1, 2, 4)"));
  EXPECT_EQ(Eval<std::string>("c4(E.Color.Lerp(E.Color.black, E.Color.white, 0.5))"),
            "0.500 0.500 0.500 1.000");
  // Colour arithmetic includes alpha and does not clamp. Red halved is (0.5, 0, 0, 0.5), blue
  // times the mask is (0, 0, 0.5, 1), and their sum has an alpha of 1.5.
  EXPECT_EQ(Eval<std::string>("c4(E.Color.red * 0.5 + E.Color.blue * E.Color(1, 1, 0.5, 1))"),
            "0.500 0.000 0.500 1.500");
  // A colour made from three numbers is opaque: its alpha defaults to 1.
  EXPECT_EQ(Eval<std::string>("c4(E.Color.clear) .. ' ' .. c4(E.Color(1, 0, 0))"),
            "0.000 0.000 0.000 0.000 1.000 0.000 0.000 1.000");
}

// tostring names the class and shows the value, or the name of what it belongs to.
TEST_F(EngineBindingsTest, ValuesAndSceneObjectsPrintReadably) {
  AddCube("Crate", engine::Color{1, 0, 0, 1});
  struct Case {
    const char* expression;
    const char* expected;
  } cases[] = {
      {"E.Vector2(1, -2.5)", "Engine.Vector2(1, -2.5)"},
      {"E.Vector3(1, 2, 3)", "Engine.Vector3(1, 2, 3)"},
      {"E.Quaternion.identity", "Engine.Quaternion(0, 0, 0, 1)"},
      {"E.Color(1, 0.5, 0)", "Engine.Color(1, 0.5, 0, 1)"},
      {"E.Bounds(E.Vector3(0, 1, 0), E.Vector3(2, 2, 4))", "Engine.Bounds(center (0, 1, 0), size (2, 2, 4))"},
      {"E.Rect(0, 1, 20, 10)", "Engine.Rect(x 0, y 1, width 20, height 10)"},
      {"E.Ray(E.Vector3.zero, E.Vector3(0, 0, 5))", "Engine.Ray(origin (0, 0, 0), direction (0, 0, 1))"},
      {"E.SceneObject.Find('Crate')", "Engine.SceneObject(Crate)"},
      {"E.SceneObject.Find('Crate').transform", "Engine.Transform(Crate)"},
      {"E.SceneObject.Find('Crate'):GetComponent('Renderer')", "Engine.MeshRenderer(Crate)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Eval<std::string>(std::string("tostring(") + c.expression + ")"), c.expected) << c.expression;
}

TEST_F(EngineBindingsTest, BoundsContainIntersectAndGrow) {
  // The second argument is the full size, so the extents are half of it. The same `b` is changed
  // step by step through the rest of the test, so each expected text depends on the calls before
  // it.
  Run("b = E.Bounds(E.Vector3(0, 0, 0), E.Vector3(2, 2, 2))");
  EXPECT_EQ(
      Eval<std::string>("v3(b.extents) .. ' | ' .. v3(b.min) .. ' | ' .. v3(b.max) .. ' | ' .. v3(b.size)"),
      "1.000 1.000 1.000 | -1.000 -1.000 -1.000 | 1.000 1.000 1.000 | 2.000 2.000 2.000");
  struct Case {
    const char* expression;
    bool expected;
  };
  // Borders count as inside: a point on a corner is contained, and boxes whose faces just touch at
  // x = 1 intersect. A box wholly within another intersects it too.
  const Case cases[] = {
      {"b:Contains(E.Vector3(0.5, -0.5, 0))", true},
      {"b:Contains(E.Vector3(1, 1, 1))", true},  // on a corner
      {"b:Contains(E.Vector3(1.01, 0, 0))", false},
      {"b:Intersects(E.Bounds(E.Vector3(2, 0, 0), E.Vector3(2, 2, 2)))", true},  // faces touch
      {"b:Intersects(E.Bounds(E.Vector3(2.5, 0, 0), E.Vector3(1, 1, 1)))", false},
      {"b:Intersects(E.Bounds(E.Vector3(0, 0, 0), E.Vector3(0.1, 0.1, 0.1)))", true},  // inside
      {"b:Intersects(E.Bounds(E.Vector3(0, 5, 0), E.Vector3(1, 1, 1)))", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval<bool>(c.expression), c.expected) << c.expression;

  // Growing keeps the far side where it was: x runs from -1 to 3, so the centre moves to 1 and is
  // not kept at 0.
  Run("b:Encapsulate(E.Vector3(3, 0, 0))");
  EXPECT_EQ(Eval<std::string>("v3(b.center) .. ' | ' .. v3(b.min) .. ' | ' .. v3(b.max)"),
            "1.000 0.000 0.000 | -1.000 -1.000 -1.000 | 3.000 1.000 1.000");
  // The added box is centred at z = -5 with a size of 1, so it reaches -5.5, and that becomes the
  // new minimum. The other sides already enclose it and stay.
  Run("b:Encapsulate(E.Bounds(E.Vector3(0, 0, -5), E.Vector3(1, 1, 1)))");
  EXPECT_EQ(Eval<std::string>("v3(b.min) .. ' | ' .. v3(b.max)"), "-1.000 -1.000 -5.500 | 3.000 1.000 1.000");
  // Setting min keeps max, while setting center keeps the extents. The box first becomes (0, 0, 0)
  // to (3, 1, 1), with extents (1.5, 0.5, 0.5); moving the centre to 10 then gives 8.5 to 11.5 in
  // x and 9.5 to 10.5 in y and z.
  Run("b.min = E.Vector3(0, 0, 0); b.center = E.Vector3(10, 10, 10)");
  EXPECT_EQ(Eval<std::string>("v3(b.min) .. ' | ' .. v3(b.max)"), "8.500 9.500 9.500 | 11.500 10.500 10.500");
  Run("b:SetMinMax(E.Vector3(1, 2, 3), E.Vector3(3, 4, 5))");
  EXPECT_EQ(Eval<std::string>("v3(b.center) .. ' | ' .. v3(b.extents)"),
            "2.000 3.000 4.000 | 1.000 1.000 1.000");
}

TEST_F(EngineBindingsTest, APropertyBlockShowsOnItsRendererOnlyAndLeavesTheMaterialAlone) {
  engine::MeshRenderer& renderer = AddCube("block", {1, 1, 1, 1});
  engine::Material& shared = *renderer.sharedMaterials[0];
  Run("r = E.SceneObject.Find('block'):GetComponent('MeshRenderer')\n"
      "block = E.PropertyBlock()\n"
      "assert(block.isEmpty and not r:HasPropertyBlock())\n"
      "block:SetColor('_Color', E.Color.red)\n"
      "block:SetFloat('_Glow', 2)\n"
      "r:SetPropertyBlock(block)\n"
      "block:SetColor('_Color', E.Color.green)");  // after applying: not seen until applied again
  // The applied block is a copy taken by SetPropertyBlock, so it still holds red although the
  // script's own block is green by now. The shared material keeps its white and does not gain
  // _Glow.
  ASSERT_TRUE(renderer.HasPropertyBlock());
  EXPECT_EQ(renderer.AppliedBlock()->GetColor("_Color"), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(renderer.AppliedBlock()->GetFloat("_Glow"), 2);
  EXPECT_EQ(shared.GetColor("_Color"), (engine::Color{1, 1, 1, 1}));
  EXPECT_FALSE(shared.Values().FindFloat("_Glow"));
  EXPECT_EQ(
      Eval<std::string>(
          "c4(r:GetPropertyBlock():GetColor('_Color')) .. ' ' .. r:GetPropertyBlock():GetFloat('_Glow')"),
      "1.000 0.000 0.000 1.000 2.0");
  // Given a block, GetPropertyBlock fills that one instead of returning a new one. Passing nil to
  // SetPropertyBlock takes the block off the renderer.
  Run("into = E.PropertyBlock(); r:GetPropertyBlock(into); assert(into:GetFloat('_Glow') == 2)\n"
      "into:Clear(); assert(into.isEmpty)\n"
      "r:SetPropertyBlock(nil)");
  EXPECT_FALSE(renderer.HasPropertyBlock());
  // Without an applied block the getter still returns a block, an empty one, so scripts can chain
  // calls on it without checking for nil.
  EXPECT_TRUE(Eval<bool>("r:GetPropertyBlock().isEmpty and not r:HasPropertyBlock()"));
}

TEST_F(EngineBindingsTest, MaterialChangesFromScriptsReachTheRenderer) {
  engine::MeshRenderer& first = AddCube("first", {1, 1, 1, 1});
  // This copy of the shared pointer keeps the original material alive and comparable after `first`
  // has switched to its own copy below.
  auto shared = first.sharedMaterials[0];
  auto second = engine::SceneObject::Create("second");
  auto* other = second->AddComponent<engine::MeshRenderer>();
  other->sharedMaterials = {shared};

  Run("r = E.MeshRenderer.Of(E.SceneObject.Find('first'))\n"
      "r.sharedMaterial:SetColor('_Color', E.Color(0, 1, 0, 1))\n"
      "r.sharedMaterial:SetFloat('_Level', 0.25)");
  EXPECT_EQ(first.sharedMaterial()->GetColor("_Color"), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(other->sharedMaterial()->GetFloat("_Level"), 0.25f);  // shared: both see it
  EXPECT_EQ(Eval<std::string>("r.sharedMaterial.shaderName .. ' ' .. r.sharedMaterial.name"),
            "Standard firstPaint");

  // The renderer's own material is a copy that only it draws with.
  Run("own = r.material; own.color = E.Color.blue; assert(r.material == own)");
  // Reading `material` puts a copy into the first slot of this renderer, and a second read returns
  // that same copy instead of making another. The copy starts with the values of the original, so
  // _Level is 0.25 here too, but the blue goes into the copy alone. The original stays green and
  // stays on the second renderer.
  EXPECT_NE(first.sharedMaterials[0], shared);
  EXPECT_EQ(first.sharedMaterial()->GetColor("_Color"), (engine::Color{0, 0, 1, 1}));
  EXPECT_EQ(first.sharedMaterial()->GetFloat("_Level"), 0.25f);
  EXPECT_EQ(shared->GetColor("_Color"), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(other->sharedMaterial(), shared.get());

  // A script's copy, then assigned as the shared material of both.
  Run("copy = E.Material(own); copy:SetColor('_Color', E.Color.yellow)\n"
      "assert(copy:HasProperty('_Level') and not copy:HasProperty('_Nothing'))\n"
      "E.Renderer.Of(E.SceneObject.Find('second')).sharedMaterials = { copy, own }");
  // The assigned list becomes the slots in order. `own` arrives as the very material the first
  // renderer draws with, not as a further copy, so the pointers match. `copy` is separate from it,
  // so turning it yellow leaves the first renderer blue.
  ASSERT_EQ(other->sharedMaterials.size(), 2u);
  EXPECT_EQ(other->sharedMaterials[1], first.sharedMaterials[0]);
  EXPECT_EQ(other->sharedMaterial()->GetColor("_Color"), (engine::Color{1, 0.92f, 0.016f, 1}));
  EXPECT_EQ(first.sharedMaterial()->GetColor("_Color"), (engine::Color{0, 0, 1, 1}));
  // Both mistakes are caught at the line that makes them: a nil material on assignment, and an
  // unknown shader name when the material is constructed, before anything is drawn.
  EXPECT_EQ(ErrorOf("r.sharedMaterial = nil"), "test:1: a renderer's material cannot be nil");
  EXPECT_EQ(ErrorOf("local _ = E.Material('m', 'NoSuchShader')"),
            "test:1: material m: no shader NoSuchShader");
}

TEST_F(EngineBindingsTest, ARenderersBoundsFollowItsObject) {
  engine::MeshRenderer& renderer = AddCube("box", {1, 1, 1, 1});
  object->transform().SetPosition({10, 0, 0});
  object->transform().SetLocalScale({2, 2, 2});
  Run("r = E.Renderer.Of(E.SceneObject.Find('box'))");
  // The bounds are in world space: the cube of size 1 scaled by 2 measures 2 and sits around the
  // object's position.
  EXPECT_EQ(Eval<std::string>("v3(r.bounds.center) .. ' | ' .. v3(r.bounds.size)"),
            "10.000 0.000 0.000 | 2.000 2.000 2.000");
  // The box stays aligned with the world axes while the cube turns inside it. At 45 degrees the
  // half width in x and z is cos 45 + sin 45 = 1.414, and y is unchanged because the turn is about
  // Y.
  Run("r.object.transform.localEulerAngles = E.Vector3(0, 45, 0)");
  EXPECT_EQ(Eval<std::string>("v3(r.bounds.extents)"), "1.414 1.000 1.414");
  // Without a mesh there is nothing to measure, so the bounds shrink to zero size at the object's
  // position instead of raising an error.
  renderer.mesh = nullptr;
  EXPECT_EQ(Eval<std::string>("v3(r.bounds.center) .. ' | ' .. v3(r.bounds.size)"),
            "10.000 0.000 0.000 | 0.000 0.000 0.000");
}

TEST_F(EngineBindingsTest, ALightsColourAndIntensityChangeFromScripts) {
  Run("o = E.SceneObject.Create('sun')\n"
      "light = o:AddComponent('Light')\n"
      "light.color = E.Color(1, 0.5, 0.25, 1)\n"
      "light.intensity = 2\n"
      "light.enabled = false");
  auto* sun = engine::SceneObject::Find("sun");
  // An ASSERT ends the test here when the lookup fails, because the next lines go through the
  // pointer.
  ASSERT_NE(sun, nullptr);
  auto* light = sun->GetComponent<engine::Light>();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->color, (engine::Color{1, 0.5f, 0.25f, 1}));
  EXPECT_EQ(light->intensity, 2);
  EXPECT_FALSE(light->Enabled());
  // Every way of naming the kind finds the same handle, of the most derived bound class.
  EXPECT_TRUE(
      Eval<bool>("o:GetComponent('Light') == light and o:GetComponent('Engine.Light') == light and "
                 "o:GetComponent(E.Light) == light and E.Light.Of(o) == light and "
                 "o:GetComponent('Component') == light and o:GetComponent('Camera') == nil"));
  EXPECT_EQ(Eval<std::string>("tostring(o:GetComponent(E.Component)):match('^[%w.]+')"), "Engine.Light");
  // Looking up the abstract base finds the mesh renderer, and the handle the script gets still
  // carries the derived class.
  Run("o:AddComponent('MeshRenderer')");
  EXPECT_EQ(Eval<std::string>("tostring(o:GetComponent(E.Renderer)):match('^[%w.]+')"),
            "Engine.MeshRenderer");
}

TEST_F(EngineBindingsTest, RenderAndQualitySettingsRoundTrip) {
  using engine::RenderSettings;
  // These settings are static and outlive the test, so their values are copied now and put back at
  // the end. Otherwise the fog and ambient light set here would carry over into later tests in the
  // same process.
  const auto saved =
      std::make_tuple(RenderSettings::ambientLight, RenderSettings::fog, RenderSettings::fogColor,
                      RenderSettings::fogStartDistance, RenderSettings::fogEndDistance);
  const int savedVSync = engine::QualitySettings::vSyncCount;
  Run("local s = E.RenderSettings\n"
      "s.ambientLight = E.Color(0.1, 0.2, 0.3, 1)\n"
      "s.fog = true\n"
      "s.fogColor = E.Color.gray\n"
      "s.fogStartDistance = 5\n"
      "s.fogEndDistance = 50\n"
      "E.QualitySettings.vSyncCount = 0");
  EXPECT_EQ(RenderSettings::ambientLight, (engine::Color{0.1f, 0.2f, 0.3f, 1}));
  EXPECT_TRUE(RenderSettings::fog);
  EXPECT_EQ(RenderSettings::fogColor, (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(RenderSettings::fogStartDistance, 5);
  EXPECT_EQ(RenderSettings::fogEndDistance, 50);
  EXPECT_EQ(engine::QualitySettings::vSyncCount, 0);
  // This write goes the other way, from C++ to the script, and shows that the binding reads the
  // live value and not one remembered from the script's assignment of 50.
  RenderSettings::fogEndDistance = 80;
  EXPECT_EQ(Eval<std::string>(
                "c4(E.RenderSettings.ambientLight) .. ' ' .. tostring(E.RenderSettings.fog) .. ' ' .. "
                "E.RenderSettings.fogEndDistance .. ' ' .. E.QualitySettings.vSyncCount"),
            "0.100 0.200 0.300 1.000 true 80.0 0");
  // An out-of-range count raises an error and leaves the old value of 0 in place.
  EXPECT_EQ(ErrorOf("E.QualitySettings.vSyncCount = 9"), "test:1: vSyncCount must be 0 to 4, not 9");
  EXPECT_EQ(engine::QualitySettings::vSyncCount, 0);
  std::tie(RenderSettings::ambientLight, RenderSettings::fog, RenderSettings::fogColor,
           RenderSettings::fogStartDistance, RenderSettings::fogEndDistance) = saved;
  engine::QualitySettings::vSyncCount = savedVSync;
}

TEST_F(EngineBindingsTest, SystemInfoDescribesTheMachine) {
  for (const char* field : {"deviceModel", "operatingSystem", "processorType"})
    EXPECT_NE(Eval<std::string>(std::string("E.SystemInfo.") + field), "") << field;
  EXPECT_GE(Eval<int>("E.SystemInfo.processorCount"), 1);
  EXPECT_GT(Eval<int>("E.SystemInfo.systemMemorySize"), 0);
  // The identifier is 64 hexadecimal digits, and the next check reads it twice because it has to
  // stay the same from one read to the next.
  EXPECT_TRUE(
      Eval<bool>("E.SystemInfo.deviceUniqueIdentifier:match('^%x+$') ~= nil and "
                 "#E.SystemInfo.deviceUniqueIdentifier == 64"));
  EXPECT_EQ(Eval<std::string>("E.SystemInfo.deviceUniqueIdentifier"),
            Eval<std::string>("E.SystemInfo.deviceUniqueIdentifier"));
  // This has to come before Acquire, which can bring a context into being. An earlier test in the
  // same process may have left one, hence the condition. The device texts are checked only where a
  // context can be had, so the test also passes on a machine without graphics.
  if (!engine::GlContext::Exists()) {
    EXPECT_EQ(Eval<std::string>("E.SystemInfo.graphicsDeviceName"), "");
  }
  if (engine::GlContext::Acquire()) {
    EXPECT_NE(Eval<std::string>("E.SystemInfo.graphicsDeviceName"), "");
    EXPECT_NE(Eval<std::string>("E.SystemInfo.graphicsDeviceVersion"), "");
    EXPECT_NE(Eval<std::string>("E.SystemInfo.graphicsDeviceVendor"), "");
  }
}

// Adds a small resources folder on disk to the engine fixture, with a text file, a good and a
// broken template, and an image. The process id in its name keeps test processes running at the
// same time apart. The resources folder is a global setting, so TearDown points it back to
// "resources" before it deletes the files.
class EngineResourcesTest : public EngineBindingsTest {
 protected:
  void SetUp() override {
    EngineBindingsTest::SetUp();
    root = fs::temp_directory_path() / ("engine-resources-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Write("Notes/Timetable.txt", "08:00 Harbour\n08:40 Hill");
    Write("Prefabs/Box.json", R"({"name": "Box", "components": []})");
    Write("Prefabs/Broken.json", "{ not json");
    // The image is encoded from a real texture, and its unequal sides of 3 and 2 would reveal a
    // swapped width and height after loading.
    engine::Texture2D dot("dot", 3, 2);
    Write("Images/Dot.png", dot.EncodeToPNG());
    engine::Resources::SetFolder(root.string());
  }
  void TearDown() override {
    engine::Resources::SetFolder("resources");
    fs::remove_all(root);
    EngineBindingsTest::TearDown();
  }
  void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories((root / path).parent_path());
    // Binary mode writes the bytes exactly as given, which the byte count of 24 for the timetable
    // relies on.
    std::ofstream(root / path, std::ios::binary) << bytes;
  }
  fs::path root;
};

TEST_F(EngineResourcesTest, LoadGivesTextTexturesAndTemplates) {
  Run("notes = E.Resources.Load('Notes/Timetable')");
  EXPECT_EQ(Eval<std::string>("notes.text"), "08:00 Harbour\n08:40 Hill");
  // The name is the file name without folder or extension, and 24 is 13 characters, a line break
  // and 10 more.
  EXPECT_EQ(Eval<std::string>("notes.name .. ' ' .. #notes.bytes .. ' ' .. tostring(notes):match('^[%w.]+')"),
            "Timetable 24 Engine.TextAsset");
  EXPECT_EQ(Eval<std::string>("E.Resources.Load('Notes/Timetable.txt').text:sub(1, 5)"), "08:00");
  EXPECT_EQ(
      Eval<std::string>("(function() local t = E.Resources.Load('Images/Dot') "
                        "return tostring(t):match('^[%w.]+') .. ' ' .. t.width .. 'x' .. t.height end)()"),
      "Engine.Texture2D 3x2");
  // The requested kind decides what a JSON file becomes: with 'template' it is parsed into a
  // template, while the lookup without a kind just below gives a plain text asset.
  EXPECT_EQ(Eval<std::string>("(function() local t = E.Resources.Load('Prefabs/Box', 'template') "
                              "return tostring(t):match('^[%w.]+') .. ' ' .. t.name end)()"),
            "Engine.Template Box");
  EXPECT_EQ(Eval<std::string>("tostring(E.Resources.Load('Prefabs/Box')):match('^[%w.]+')"),
            "Engine.TextAsset");
  EXPECT_EQ(Eval<std::string>("E.Resources.Load('Images/Dot', 'text').name"), "Dot");
}

TEST_F(EngineResourcesTest, AMissingOrOutsidePathIsNilAndABadFileAClearError) {
  // A path that leads to no file in the folder gives nil without an error, whether the file, the
  // folder, the name or the extension is what fails to match. Paths that climb out with ".." and
  // absolute paths give nil as well.
  for (const char* path : {"Notes/Missing", "Nowhere/At/All", "", "../engine-resources-x/Notes/Timetable",
                           "/etc/hostname", "Notes/Timetable.doc"})
    EXPECT_TRUE(Eval<bool>(std::string("E.Resources.Load('") + path + "') == nil")) << path;
  EXPECT_TRUE(Eval<bool>("E.Resources.Load('Notes/Missing', 'texture') == nil"));
  // Here the files exist, so nil would hide the real problem. Broken JSON and a text file asked
  // for as a texture raise errors, and so does an unknown kind such as 'clip', although the
  // timetable itself could be loaded.
  EXPECT_NE(ErrorOf("E.Resources.Load('Prefabs/Broken', 'template')"), "");
  EXPECT_NE(ErrorOf("E.Resources.Load('Notes/Timetable', 'texture')"), "");
  EXPECT_EQ(
      ErrorOf("E.Resources.Load('Notes/Timetable', 'clip')"),
      "test:1: Resources.Load: cannot load a 'clip' from the resources folder (text, texture or template)");
}

TEST_F(EngineBindingsTest, AComponentHandleDiesWithItsObject) {
  struct Case {
    const char* how;
    void (*destroy)(engine::SceneObject&);
  };
  // The lambdas capture nothing, so they convert to the plain function pointers that Case stores.
  const Case cases[] = {
      {"object", [](engine::SceneObject& o) { engine::SceneObject::Destroy(&o); }},
      {"object at once", [](engine::SceneObject& o) { engine::SceneObject::DestroyImmediate(&o); }},
      {"component",
       [](engine::SceneObject& o) {
         engine::SceneObject::DestroyComponent(o.GetComponent<engine::Light>());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Run("o = E.SceneObject.Create('lamp'); light = o:AddComponent('Light'); renderer = "
        "o:AddComponent('MeshRenderer')");
    c.destroy(*engine::SceneObject::Find("lamp"));
    // Destroy leaves the freeing to the end of the frame, so one step brings all three cases to
    // the same state before the handles are tried.
    player.Step();
    EXPECT_EQ(ErrorOf("light.intensity = 3"), "test:1: attempt to use a destroyed Engine.Light");
    EXPECT_EQ(ErrorOf("local _ = light.color"), "test:1: attempt to use a destroyed Engine.Light");
    EXPECT_EQ(ErrorOf("light.enabled = true"), "test:1: attempt to use a destroyed Engine.Light");
    // The object's other component lives on only when the light alone was destroyed.
    EXPECT_TRUE(
        Eval<bool>("(function() local ok, found = pcall(o.GetComponent, o, 'Light') "
                   "return (not ok) or found == nil end)()"));
    // pcall's first result tells whether the read worked. The renderer must still answer when the
    // light alone was destroyed, and must fail when the whole object went.
    EXPECT_EQ(Eval<bool>("pcall(function() return renderer.enabled end)"), std::string(c.how) == "component");
    // Each case starts afresh: the handles are dropped and collected, and the world is emptied,
    // because in the component case the lamp object is still alive and the next Find("lamp") could
    // return it.
    Run("o, light, renderer = nil, nil, nil; collectgarbage()");
    engine::World::Get().Reset();
  }
}

// The example of the script authors' reference runs as written.
TEST_F(EngineResourcesTest, TheReferencesExampleRuns) {
  std::ifstream in(fs::path(VELMORA_SOURCE_DIR) / "src/script/README.md");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The example is the first fenced Lua block of the reference. The 7 added below is the length of
  // the opening fence with its line break, so the code passed to Run starts just after it and
  // stops before the closing fence.
  const size_t begin = text.find("```lua\n");
  ASSERT_NE(begin, std::string::npos);
  const size_t end = text.find("```", begin + 7);
  // The cube is created before the script runs, since the checks at the end expect the example to
  // have put a property block on it.
  engine::MeshRenderer& crate = AddCube("Crate", {0.5f, 0.5f, 0.5f, 1});
  crate.Object().transform().SetPosition({0, 0, 10});
  Run(text.substr(begin + 7, end - begin - 7));
  for (int frame = 0; frame < 90; ++frame) player.Step();
  auto* light = engine::SceneObject::Find("Lamp")->GetComponent<engine::Light>();
  EXPECT_FLOAT_EQ(light->intensity, 2);
  // Colours that have been computed over many frames collect rounding error, so they are compared
  // with a tolerance of 1e-5 in each channel. The material's grey is never written by the example
  // and is compared exactly.
  auto near = [](engine::Color a, engine::Color b) {
    return std::abs(a.r - b.r) < 1e-5f && std::abs(a.g - b.g) < 1e-5f && std::abs(a.b - b.b) < 1e-5f &&
           std::abs(a.a - b.a) < 1e-5f;
  };
  EXPECT_TRUE(near(light->color, {1, 0.8f, 0.6f, 1}));
  ASSERT_TRUE(crate.HasPropertyBlock());
  EXPECT_TRUE(near(crate.AppliedBlock()->GetColor("_Color"), {1, 0.92f, 0.016f, 1}));
  EXPECT_EQ(crate.sharedMaterial()->GetColor("_Color"), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
}

// Two styles of message are expected. A call with several accepted forms, such as Encapsulate or a
// multiplication, reports invalid arguments as a whole, since no single form can be blamed. A call
// with one form names the argument, what it expected and what it got. The position leaves out the
// object before the colon, so r:SetPropertyBlock(5) complains about #1.
TEST_F(EngineBindingsTest, CallsThatFitNoFormRaiseInvalidArguments) {
  Run("o = E.SceneObject.Create('probe'); r = o:AddComponent('MeshRenderer')");
  struct Case {
    const char* code;
    const char* error;
  };
  // Lua does not accept a bare expression as a statement, hence the `local _ =` in front of the
  // operators. In the row with nil on the left, Lua finds __add on the right operand and passes
  // both in their written order, so the bad one is argument #1.
  const Case cases[] = {
      {"E.Quaternion('a')", "test:1: invalid arguments to Engine.Quaternion constructor!"},
      {"E.Bounds(1, 2)", "test:1: invalid arguments to Engine.Bounds constructor!"},
      {"E.Material(5)", "test:1: invalid arguments to Engine.Material constructor!"},
      {"E.Quaternion.Euler('x')", "test:1: invalid arguments to Engine.Quaternion.Euler!"},
      {"E.Quaternion.LookRotation()", "test:1: invalid arguments to Engine.Quaternion.LookRotation!"},
      {"local _ = E.Quaternion.identity * 2", "test:1: invalid arguments to Engine.Quaternion.__mul!"},
      {"local _ = E.Vector3(1, 2, 3) * E.Vector3()", "test:1: invalid arguments to Engine.Vector3.__mul!"},
      {"local _ = E.Quaternion.identity * nil", "test:1: invalid arguments to Engine.Quaternion.__mul!"},
      {"local _ = nil + E.Vector3()",
       "test:1: bad argument #1 to 'Engine.Vector3.__add' (Engine.Vector3 expected, got nil)"},
      {"E.Bounds():Encapsulate('x')", "test:1: invalid arguments to Engine.Bounds.Encapsulate!"},
      {"r:GetPropertyBlock(5)", "test:1: invalid arguments to Engine.Renderer.GetPropertyBlock!"},
      {"r:SetPropertyBlock(5)",
       "test:1: bad argument #1 to 'Engine.Renderer.SetPropertyBlock' (Engine.PropertyBlock expected, got "
       "number)"},
      {"local _ = E.Vector3(1, 2, 3) + 1",
       "test:1: bad argument #2 to 'Engine.Vector3.__add' (Engine.Vector3 expected, got number)"},
      {"E.Vector3.Dot(E.Vector3(), E.Quaternion())",
       "test:1: bad argument #2 to 'Engine.Vector3.Dot' (Engine.Vector3 expected, got Engine.Quaternion)"},
      {"o:GetComponent('Nope')", "test:1: no component kind 'Nope'"},
      {"o:GetComponent(E.Vector3)", "test:1: the table is not a component class"},
      {"o:GetComponent(3)",
       "test:1: bad argument #1 to 'Engine.SceneObject.GetComponent' (component class or kind name expected, "
       "got "
       "number)"},
      {"o:AddComponent('Nope')", "test:1: unknown component type 'Nope'"},
  };
  // The whole message is compared, including the "test:1:" prefix, so the error must also point at
  // the script line that made the call.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.error) << c.code;
}

}  // namespace
