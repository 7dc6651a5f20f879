// A component's settings declared once: read from scene-file fields, copied, listed.

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/ComponentFields.h"
#include "engine/ComponentRegistry.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"

namespace {

using engine::Field;
using engine::FieldUse;

// Tests that one declaration of a component's settings drives reading from JSON, copying and the
// list of known keys. Signal stands for a component, and its field table ties key names to
// members. The first tests use that table directly. The last one registers engine components and
// asks the registry which keys their types declare.
struct Signal {
  float range = 2;
  bool lit = true;
  std::string name = "home";
  engine::Vector3 offset{1, 2, 3};
};

// The order given here is the order Keys reports. The name field is marked for Scene use and is
// still read, copied and listed like the others.
const engine::ComponentFields kSignalFields(Field("range", &Signal::range), Field("lit", &Signal::lit),
                                            Field("name", &Signal::name, FieldUse::Scene),
                                            Field("offset", &Signal::offset));

TEST(ComponentFieldsTest, ReadSetsTheGivenKeysAndLeavesTheOthers) {
  Signal s;
  // A vector is read from an array of three numbers, and a key the table does not know is ignored
  // without an error.
  kSignalFields.Read(nlohmann::json{{"range", 7.5}, {"offset", {4, 5, 6}}, {"unknown", 1}}, s);
  EXPECT_FLOAT_EQ(s.range, 7.5f);
  EXPECT_TRUE(s.lit);
  EXPECT_EQ(s.name, "home");
  EXPECT_EQ(s.offset, (engine::Vector3{4, 5, 6}));
}

TEST(ComponentFieldsTest, AValueOfTheWrongKindIsRefused) {
  Signal s;
  // A wrong scalar kind surfaces as the JSON library's own type_error, while a vector of the wrong
  // length gives invalid_argument with the key in its text. Callers have to expect both.
  EXPECT_THROW(kSignalFields.Read(nlohmann::json{{"lit", "yes"}}, s), nlohmann::json::type_error);
  try {
    kSignalFields.Read(nlohmann::json{{"offset", {1, 2}}}, s);
    FAIL() << "a two-element offset was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "offset must be [x, y, z]");
  }
  // The refused value left the member untouched; x and y were not overwritten before the length
  // was found wrong.
  EXPECT_EQ(s.offset, (engine::Vector3{1, 2, 3}));
}

TEST(ComponentFieldsTest, CopyTakesEveryListedMemberAndKeysListThemInOrder) {
  // These values differ from Signal's defaults (9 against 2, false against true), so a member that
  // Copy skipped would show.
  Signal from{9, false, "yard", {0, 0, 1}};
  Signal to;
  kSignalFields.Copy(from, to);
  EXPECT_FLOAT_EQ(to.range, 9);
  EXPECT_FALSE(to.lit);
  EXPECT_EQ(to.name, "yard");
  EXPECT_EQ(to.offset, (engine::Vector3{0, 0, 1}));
  EXPECT_EQ(kSignalFields.Keys(), (std::vector<std::string>{"range", "lit", "name", "offset"}));
  // Keys a component reads outside its table are passed separately and come after the declared
  // ones.
  EXPECT_EQ(engine::SceneKeysOf({"extra"}, kSignalFields),
            (std::vector<std::string>{"range", "lit", "name", "offset", "extra"}));
}

TEST(ComponentFieldsTest, TheRegistryKeepsTheKeysOfTypesThatDeclareThemOrReadNone) {
  // Types must be registered before their keys are asked for. KnownKeys gives null for an
  // unregistered name, and the checks below dereference its result directly.
  engine::ComponentRegistry::Register<engine::AudioSource>("AudioSource");
  engine::ComponentRegistry::Register<engine::AudioListener>("AudioListener");
  const std::vector<std::string>* keys = engine::ComponentRegistry::KnownKeys("AudioSource");
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(*keys, (std::vector<std::string>{"volume", "loop", "playOnEnable", "spatial", "spatialBlend",
                                             "minDistance", "maxDistance", "clip", "mixerGroup", "enabled"}));
  engine::ComponentRegistry::Register<engine::Camera>("Camera");
  EXPECT_EQ(*engine::ComponentRegistry::KnownKeys("Camera"),
            (std::vector<std::string>{"orthographic", "fieldOfView", "orthographicSize", "nearClipPlane",
                                      "farClipPlane", "depth", "rect", "cullingMask", "depthTextureMode",
                                      "backgroundColor"}));
  engine::ComponentRegistry::Register<engine::SphereCollider>("SphereCollider");
  EXPECT_EQ(*engine::ComponentRegistry::KnownKeys("SphereCollider"),
            (std::vector<std::string>{"center", "radius"}));
  // A type that reads no settings knows no keys.
  ASSERT_NE(engine::ComponentRegistry::KnownKeys("AudioListener"), nullptr);
  EXPECT_TRUE(engine::ComponentRegistry::KnownKeys("AudioListener")->empty());
  // Null means the type is not registered, while an empty list means it is registered and takes no
  // settings. Code that checks scene keys must keep the two apart.
  EXPECT_EQ(engine::ComponentRegistry::KnownKeys("NoSuchType"), nullptr);
}

}  // namespace
