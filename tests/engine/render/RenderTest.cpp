// The renderer on a real headless GL context: materials and property blocks as drawn,
// culling masks, render targets, read-back, post effects, captures and glTF models. Every
// case is skipped where the machine has no GL.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "engine/Application.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/PostEffect.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

using namespace engine;

namespace {

// Renders one red unlit cube against a blue background into a 32 x 32 target and checks pixels
// read back from it. SetUp builds that scene for each case; a case then changes one thing, such as
// a material, a setting or an effect, and mostly asks Centre() for the colour at the cube, which
// renders anew on every call. RenderSettings and Screen are static state that TearDown does not
// itself restore, so cases that change them put the values back before they end. The plain TEST
// cases near the end skip this fixture and so never acquire a context.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Get().Reset();
    // The skip returns from SetUp at once, so camera, cube and the materials stay null. GoogleTest
    // then leaves out the test body but still runs TearDown.
    if (!GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
    target = std::make_shared<RenderTexture>(32, 32, 16, TextureFormat::RGBA32);
    auto cameraObject = SceneObject::Create("camera");
    cameraObject->transform().SetPosition({0, 0, -5});
    camera = cameraObject->AddComponent<Camera>();
    camera->targetTexture = target;
    camera->backgroundColor = {0, 0, 1, 1};
    red = std::make_shared<Material>("red", "UnlitAlphaTest");
    red->SetColor("_Color", {1, 0, 0, 1});
    auto cubeObject = SceneObject::Create("cube");
    cube = cubeObject->AddComponent<MeshRenderer>();
    cube->mesh = Mesh::Cube();
    cube->sharedMaterials = {red};
  }
  void TearDown() override {
    // Runs after a skipped SetUp too, so nothing here may lean on the camera, the cube or the
    // target having been made.
    World::Get().Reset();
    RenderSystem::Reset();
  }

  // The colour at the target's centre after a render.
  Color Centre() {
    camera->Render();
    Texture2D image("read", 32, 32);
    // ReadPixels takes its pixels from the active target, so the target must be active during the
    // read; it is cleared again so that a later render starts without it.
    RenderTexture::SetActive(target.get());
    image.ReadPixels({0, 0, 32, 32}, 0, 0);
    RenderTexture::SetActive(nullptr);
    return image.GetPixel(16, 16);
  }

  std::shared_ptr<RenderTexture> target;
  // Raw pointers to components on scene objects. Tests may use them only until TearDown resets the
  // World.
  Camera* camera = nullptr;
  MeshRenderer* cube = nullptr;
  std::shared_ptr<Material> red;
};

// Compares red, green and blue to within 0.02, about 5 steps of an 8-bit channel, which absorbs
// rounding in the target. Alpha is not compared, so expected colours may leave it out.
void ExpectColor(Color actual, Color expected) {
  EXPECT_NEAR(actual.r, expected.r, 0.02);
  EXPECT_NEAR(actual.g, expected.g, 0.02);
  EXPECT_NEAR(actual.b, expected.b, 0.02);
}

// Four renders tell block and material apart by colour: red from the material, green from the
// block, red once the block is gone, yellow after the material is edited. White at the second
// render would mean that the renderer had kept a reference to the caller's block.
TEST_F(RenderTest, PropertyBlockIsACopyAndRemovingItShowsTheMaterial) {
  ExpectColor(Centre(), {1, 0, 0});
  PropertyBlock block;
  block.SetColor("_Color", {0, 1, 0, 1});
  cube->SetPropertyBlock(&block);
  block.SetColor("_Color", {1, 1, 1, 1});  // not applied again: the renderer keeps its copy
  ExpectColor(Centre(), {0, 1, 0});
  cube->SetPropertyBlock(nullptr);
  ExpectColor(Centre(), {1, 0, 0});
  red->SetColor("_Color", {1, 1, 0, 1});  // a shared material's change shows at once
  ExpectColor(Centre(), {1, 1, 0});
}

TEST_F(RenderTest, APropertyBlocksFloatOverridesTheMaterials) {
  RenderSettings::ambientLight = {1, 1, 1, 1};
  Light* light = SceneObject::Create("sun")->AddComponent<Light>();
  // A black light adds nothing, so with white ambient light the material's own colour arrives
  // unchanged and can be compared exactly.
  light->color = {0, 0, 0, 1};
  auto vegetation = std::make_shared<Material>("grass", "Vegetation");
  vegetation->SetColor("_Color1", {1, 0, 0, 1});
  vegetation->SetColor("_Color2", {0, 1, 0, 1});
  vegetation->SetFloat("_Color2Level", 10);  // far above the cube: all the lower colour
  cube->sharedMaterials = {vegetation};
  ExpectColor(Centre(), {1, 0, 0});
  PropertyBlock block;
  block.SetFloat("_Color2Level", -10);  // far below: all the upper colour
  cube->SetPropertyBlock(&block);
  ExpectColor(Centre(), {0, 1, 0});
  // Put back by hand because the setting is static and would otherwise tint lit materials in later
  // tests.
  RenderSettings::ambientLight = {0.35f, 0.35f, 0.4f, 1};
}

// The fog share is (distance - start) / (end - start), held between 0 and 1. At 4.5 the range 5 to
// 10 has not begun, so red stays; 2.5 to 6.5 gives 2 / 4, half red and half green; 0 to 4 is
// already past its end, so only the fog's green is left.
TEST_F(RenderTest, FogGrowsFromItsStartToItsEndDistance) {
  RenderSettings::fog = true;
  RenderSettings::fogColor = {0, 1, 0, 1};
  const std::pair<float, float> ranges[] = {{5, 10}, {2.5f, 6.5f}, {0, 4}};  // the face is 4.5 away
  const Color expected[] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    // Assigning the pair to the tied references sets both static distances in one step.
    std::tie(RenderSettings::fogStartDistance, RenderSettings::fogEndDistance) = ranges[i];
    SCOPED_TRACE(i);
    ExpectColor(Centre(), expected[i]);
  }
  // The last range still covers the cube fully, so red here can only come from the switch, not
  // from the distances.
  RenderSettings::fog = false;
  ExpectColor(Centre(), {1, 0, 0});
  RenderSettings::fogColor = {0.7f, 0.75f, 0.8f, 1};
  RenderSettings::fogStartDistance = 30;
  RenderSettings::fogEndDistance = 200;
}

// Each way of hiding is undone before the next is tried, so every blue result has a single cause,
// and the final red shows that none of them leaves a lasting effect.
TEST_F(RenderTest, CullingMaskAndActiveRulesHideRenderers) {
  cube->Object().SetLayer(8);
  // All bits but bit 8, the cube's layer. The -1 further down sets every bit and so lets all
  // layers through again.
  camera->cullingMask = ~(1 << 8);
  ExpectColor(Centre(), {0, 0, 1});
  camera->cullingMask = -1;
  cube->SetEnabled(false);
  ExpectColor(Centre(), {0, 0, 1});
  cube->SetEnabled(true);
  cube->Object().SetActive(false);
  ExpectColor(Centre(), {0, 0, 1});
  cube->Object().SetActive(true);
  ExpectColor(Centre(), {1, 0, 0});
}

TEST_F(RenderTest, ShadersDrawTheirProperties) {
  struct Case {
    const char* shader;
    std::vector<std::pair<const char*, Color>> colors;
    Color expected;
  };
  RenderSettings::ambientLight = {1, 1, 1, 1};
  // The half transparent case works out as two blends at 0.5: blue (0, 0, 1) becomes (0.5, 0, 0.5)
  // behind the back face, then (0.75, 0, 0.25) behind the front one. Culling back faces or writing
  // depth in that shader would change the result.
  const Case cases[] = {
      {"UnlitTransparentNoFog", {{"_Color", {0, 1, 0, 1}}}, {0, 1, 0}},
      // Blended over the blue, by the cube's back face and then its front face.
      {"UnlitTransparentNoFog", {{"_Color", {1, 0, 0, 0.5f}}}, {0.75f, 0, 0.25f}},
      {"Vegetation", {{"_Color1", {0, 0.5f, 0, 1}}, {"_Color2", {0, 0.5f, 0, 1}}}, {0, 0.5f, 0}},
      // Alpha 0.5 is kept, drawn opaque; anything below shows the background.
      {"UnlitAlphaTest", {{"_Color", {0, 1, 0, 0.5f}}}, {0, 1, 0}},
      {"UnlitAlphaTest", {{"_Color", {0, 1, 0, 0.49f}}}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    // A new material for each case, so no property set for an earlier shader carries over.
    auto material = std::make_shared<Material>("m", c.shader);
    for (const auto& [name, color] : c.colors) material->SetColor(name, color);
    cube->sharedMaterials = {material};
    Light* light = SceneObject::Create("sun")->AddComponent<Light>();
    light->color = {0, 0, 0, 1};  // ambient only, so that the lit shaders show their colour as is
    SCOPED_TRACE(c.shader);
    ExpectColor(Centre(), c.expected);
    // Removed at once, not at the end of the test, so that each case is drawn with a single sun.
    SceneObject::DestroyImmediate(&light->Object());
  }
  RenderSettings::ambientLight = {0.35f, 0.35f, 0.4f, 1};
}

TEST_F(RenderTest, PostEffectsChangeTheImageOnlyWhileEnabled) {
  auto* vignette = camera->Object().AddComponent<VignetteAndChromaticAberration>();
  vignette->intensity = 4;
  camera->Object().AddComponent<Fxaa>();
  camera->Render();
  Texture2D image("read", 32, 32);
  RenderTexture::SetActive(target.get());
  image.ReadPixels({0, 0, 32, 32}, 0, 0);
  // Pixel (0, 0) shows only background, whose blue is 1, so a value under 0.5 is the vignette's
  // doing and not the cube's.
  EXPECT_LT(image.GetPixel(0, 0).b, 0.5f);  // the corner darkened
  vignette->SetEnabled(false);
  camera->Render();
  // Reads without activating the target again, so this relies on the second Render leaving the
  // target active.
  image.ReadPixels({0, 0, 32, 32}, 0, 0);
  RenderTexture::SetActive(nullptr);
  // Fxaa is still enabled here, so full blue also shows that it leaves a flat area as it was.
  ExpectColor(image.GetPixel(0, 0), {0, 0, 1});
}

// Chains four effects on one camera. The centre would show an effect that loses or recolours its
// input, and the corner would show a vignette dropped along the way.
TEST_F(RenderTest, EveryEffectTogetherKeepsTheColoursAndDarkensTheCorners) {
  SceneObject& eye = camera->Object();
  eye.AddComponent<BloomAndFlares>();
  eye.AddComponent<VignetteAndChromaticAberration>()->intensity = 4;
  eye.AddComponent<ContrastEnhance>();
  eye.AddComponent<Fxaa>();
  camera->Render();
  Texture2D image("read", 32, 32);
  RenderTexture::SetActive(target.get());
  image.ReadPixels({0, 0, 32, 32}, 0, 0);
  RenderTexture::SetActive(nullptr);
  ExpectColor(image.GetPixel(16, 16), {1, 0, 0});  // the cube: too dark to bloom, its contrast at the limits
  EXPECT_LT(image.GetPixel(0, 0).b, 0.5f);
}

// Pixel (0, 16) has its centre at (0.5 / 32, 16.5 / 32), which is 0.484 left of the middle and
// only 0.016 above it. The squared distance is about 0.235, so about 0.53 of the blue remains at
// intensity 1.
TEST_F(RenderTest, TheVignetteDarkensByTwiceTheSquaredDistanceFromTheCentre) {
  auto* vignette = camera->Object().AddComponent<VignetteAndChromaticAberration>();
  vignette->intensity = 1;
  camera->Render();
  Texture2D image("read", 32, 32);
  RenderTexture::SetActive(target.get());
  image.ReadPixels({0, 0, 32, 32}, 0, 0);
  RenderTexture::SetActive(nullptr);
  // The middle of the left edge is 0.484 from the centre: 1 - 2 * 0.484^2 of the blue is left.
  EXPECT_NEAR(image.GetPixel(0, 16).b, 0.53f, 0.02f);
}

TEST_F(RenderTest, ReadPixelsKeepsToTheTextureAndTheSource) {
  camera->Render();
  RenderTexture::SetActive(target.get());
  // RGB24 stores no alpha, which is why the alpha read back below must be exactly 1.
  Texture2D small("small", 8, 4, TextureFormat::RGB24);
  small.ReadPixels({0, 0, 32, 32}, 0, 0);  // larger than the texture: only 8 x 4 is read
  ExpectColor(small.GetPixel(0, 3), {0, 0, 1});
  EXPECT_EQ(small.GetPixel(0, 3).a, 1.0f);
  Texture2D big("big", 64, 64);
  big.ReadPixels({0, 0, 64, 64}, 0, 0);  // larger than the source: only 32 x 32 is read
  // The cube from the middle of the source turns up at (16, 48), 32 rows higher in this 64-row
  // texture. Column 40, checked next, lies beyond the 32 columns that were read.
  ExpectColor(big.GetPixel(16, 48), {1, 0, 0});
  EXPECT_EQ(big.GetPixel(40, 10).a, 0.0f);  // untouched
  RenderTexture::SetActive(nullptr);
}

TEST_F(RenderTest, ScreenCaptureWritesAPngOnlyAfterARender) {
  // The process id keeps test runs that share the temporary directory from overwriting each
  // other's file.
  auto file = std::filesystem::temp_directory_path() /
              ("velmora_render_capture_" + std::to_string(::getpid()) + ".png");
  // A file left by an earlier run with the same id would spoil the check that a refused capture
  // writes nothing.
  std::filesystem::remove(file);
  EXPECT_FALSE(RenderSystem::CaptureScreen(file.string()));
  EXPECT_FALSE(std::filesystem::exists(file));
  // With no target of its own the camera draws to the screen, at the Screen size set next, and
  // that is the image CaptureScreen saves.
  camera->targetTexture = nullptr;
  Screen::width = 40;
  Screen::height = 20;
  RenderSystem::RenderFrame();
  ASSERT_TRUE(RenderSystem::CaptureScreen(file.string()));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = Texture2D::Decode("capture", bytes);
  EXPECT_EQ(image->Width(), 40);
  EXPECT_EQ(image->Height(), 20);
  // The middle of the 40 x 20 image shows the cube and a point near its corner the background, so
  // the scene itself was saved, not a blank image of the right size.
  ExpectColor(image->GetPixel(20, 10), {1, 0, 0});
  ExpectColor(image->GetPixel(1, 1), {0, 0, 1});
  Screen::width = 1280;
  Screen::height = 720;
  std::filesystem::remove(file);
}

// Zero is GL's name for no texture. Changing the mode makes nothing by itself here: the texture is
// looked for only after the next Render.
TEST_F(RenderTest, DepthModeKeepsADepthTexture) {
  camera->Render();
  EXPECT_EQ(camera->DepthTexture(), 0u);
  camera->depthTextureMode = DepthTextureMode::Depth;
  camera->Render();
  EXPECT_NE(camera->DepthTexture(), 0u);
}

TEST(GltfTest, ReadsTrianglesAndRejectsBrokenFiles) {
  // One triangle: three float positions in a base64 buffer, no indices.
  const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
    "nodes":[{"mesh":0,"translation":[1,0,0]}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],
    "bufferViews":[{"buffer":0,"byteLength":36}],
    "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
  auto mesh = Mesh::LoadGltfFromMemory("triangle", gltf, ".");
  ASSERT_EQ(mesh->Positions().size(), 3u);
  // A primitive without indices gets them made up in vertex order, so later code can rely on an
  // index list.
  EXPECT_EQ(mesh->Indices(), (std::vector<uint32_t>{0, 1, 2}));
  // The accessor gives 1 as the largest x and the node moves the mesh by 1, so 2 shows that node
  // transforms are baked into the positions.
  EXPECT_FLOAT_EQ(mesh->Positions()[1].x, 2.0f);  // moved by the node
  EXPECT_THROW(Mesh::LoadGltfFromMemory("junk", "{not gltf", "."), std::runtime_error);
  std::string outOfRange = gltf;
  // Nine positions of three 4-byte floats need 108 bytes, but the buffer view holds 36. The loader
  // has to notice this before it reads past the end.
  outOfRange.replace(outOfRange.find("\"count\":3"), 9, "\"count\":9");
  EXPECT_THROW(Mesh::LoadGltfFromMemory("short", outOfRange, "."), std::runtime_error);
  EXPECT_THROW(Mesh::LoadGltf("/nonexistent/model.glb"), std::runtime_error);

  // Bytes on their own never reach for files, even a readable one named by its full path.
  auto beside =
      std::filesystem::temp_directory_path() / ("velmora_gltf_buffer_" + std::to_string(::getpid()) + ".bin");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is loaded. Its 36 bytes are exactly three positions.
  std::ofstream(beside, std::ios::binary) << std::string(36, '\0');
  std::string external = gltf;
  size_t uri = external.find("data:");
  external.replace(uri, external.find('"', uri) - uri, beside.string());
  EXPECT_THROW(Mesh::LoadGltfFromMemory("external", external, ""), std::runtime_error);
  // The same document loads once a directory is given, so the refusal above was about reaching for
  // a file and not about the JSON or the buffer's length.
  EXPECT_EQ(Mesh::LoadGltfFromMemory("external", external, "/")->Positions().size(), 3u);
  std::filesystem::remove(beside);
}

TEST(MaterialTest, ColoursReadThreeOrFourNumbersAndTargetsNeedAPositiveSize) {
  EXPECT_EQ(ColorFromJson(nlohmann::json::parse("[1, 0.5, 0]")), (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(ColorFromJson(nlohmann::json::parse("[1, 0.5, 0, 0.25]")), (Color{1, 0.5f, 0, 0.25f}));
  for (const char* bad : {"[1, 0.5]", "[1, 0.5, 0, 0.25, 1]", "\"red\""})
    EXPECT_THROW(ColorFromJson(nlohmann::json::parse(bad)), std::invalid_argument) << bad;
  // No GL context is acquired in this test, so the size has to be checked before any GL call is
  // made.
  EXPECT_THROW(RenderTexture(0, 32, 16), std::invalid_argument);
  EXPECT_THROW(RenderTexture(32, 0, 16), std::invalid_argument);
}

TEST(MaterialLibraryTest, AddingATakenNameKeepsAndReturnsTheFirstMaterial) {
  auto first = MaterialLibrary::Add(std::make_shared<Material>("library test", "Toon"));
  auto second = MaterialLibrary::Add(std::make_shared<Material>("library test", "Vegetation"));
  // Compares the pointers, not the contents: the caller gets the first object back, and its own
  // Vegetation material is dropped.
  EXPECT_EQ(second, first);
  EXPECT_EQ(MaterialLibrary::Find("library test"), first);
  MaterialLibrary::Clear();
}

TEST(CameraProjectionTest, WorldScreenViewportAndRaysAgree) {
  World::Get().Reset();
  auto object = SceneObject::Create("camera");
  object->transform().SetPosition({0, 2, -10});
  auto* camera = object->AddComponent<Camera>();
  Screen::width = 200;
  Screen::height = 100;
  // The point lies straight ahead of the camera, so it falls on the viewport's middle, and z is
  // its distance along the view, 10.
  Vector3 v = camera->WorldToViewportPoint({0, 2, 0});
  EXPECT_NEAR(v.x, 0.5, 1e-5);
  EXPECT_NEAR(v.y, 0.5, 1e-5);
  EXPECT_NEAR(v.z, 10, 1e-4);
  Vector3 s = camera->WorldToScreenPoint({3, 4, 5});
  Vector3 back = camera->ScreenToWorldPoint(s);
  EXPECT_NEAR(back.x, 3, 1e-3);
  EXPECT_NEAR(back.y, 4, 1e-3);
  EXPECT_NEAR(back.z, 5, 1e-3);
  Ray ray = camera->ScreenPointToRay(s);
  // Measured from the ray's own origin, so the check holds whether the ray starts at the camera or
  // at its near plane.
  Vector3 along = ray.GetPoint((Vector3{3, 4, 5} - ray.origin).Length());
  EXPECT_NEAR(along.x, 3, 1e-3);
  EXPECT_NEAR(along.y, 4, 1e-3);
  // x is (0.5 + 0.5 * 0.5) * 200 = 150. For the band below, y is (0.25 + 0.5 * 0.5) * 100 = 50.
  camera->rect = {0.5f, 0, 0.5f, 1};  // the right half: its viewport centre is at x 150
  EXPECT_NEAR(camera->ViewportToScreenPoint({0.5f, 0.5f, 0}).x, 150, 1e-4);
  camera->rect = {0, 0.25f, 1, 0.5f};  // the middle band: its viewport centre is at y 50
  EXPECT_NEAR(camera->ViewportToScreenPoint({0.5f, 0.5f, 0}).y, 50, 1e-4);
  camera->rect = {0, 0, 1, 1};
  // The view reaches 5 above the camera's height of 2, hence y 7 at the top edge. The 200 x 100
  // screen makes it twice as wide, hence x 10 at the right edge.
  camera->orthographic = true;
  EXPECT_NEAR(camera->WorldToViewportPoint({0, 7, 3}).y, 1.0, 1e-5);   // size 5 above the centre
  EXPECT_NEAR(camera->WorldToViewportPoint({10, 2, 3}).x, 1.0, 1e-5);  // twice that beside it
  Screen::width = 1280;
  Screen::height = 720;
  World::Get().Reset();
}

}  // namespace
