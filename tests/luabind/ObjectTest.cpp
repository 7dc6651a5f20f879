// Ownership of host objects: Lua-owned objects freed by the collector, engine-owned handles
// that notice their object's destruction, identity and equality of pushed objects.

#include <memory>

#include "support/LuaTest.h"

namespace {

// Follows C++ objects that scripts can see, to establish who keeps them alive. Objects built by a
// script or handed over as a shared_ptr are shared with Lua, whereas a SceneNode reached by raw
// pointer or weak_ptr is only a handle that fails once the engine drops the node. Static counters
// make construction and destruction visible; the tests run a script, force a collection and then
// read the counters or the error text.
struct Tracked {
  static inline int alive = 0;
  Tracked() { ++alive; }
  // Copies are counted so that the total stays balanced with the destructor, and an unintended
  // copy shows up as one more live object.
  Tracked(const Tracked&) { ++alive; }
  ~Tracked() { --alive; }
  int id = 0;
};

// Deriving from enable_shared_from_this links a raw SceneNode pointer to its owning shared_ptr,
// which is what allows a handle made from Find's result to notice the node's destruction.
struct SceneNode : std::enable_shared_from_this<SceneNode> {
  static inline int deleted = 0;
  std::string name;
  explicit SceneNode(std::string n) : name(std::move(n)) {}
  ~SceneNode() { ++deleted; }
};

struct Vec2 {
  double x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

// Holds the only owning pointers to the nodes, so clearing the vector destroys them. The kept slot
// holds an object that a script has shared with the host.
struct World {
  std::vector<std::shared_ptr<SceneNode>> nodes;
  std::shared_ptr<Tracked> kept;
  // Returns a borrowed pointer to the first node of that name, or nullptr, which a script sees as
  // nil.
  SceneNode* Find(const std::string& name) {
    for (auto& n : nodes)
      if (n->name == name) return n.get();
    return nullptr;
  }
};

// Gives the captureless instance getter a way to the current fixture's world.
World* gWorld = nullptr;

class ObjectTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    gWorld = &world;
    // The counters outlive a fixture, and the previous world's nodes are destroyed only after its
    // TearDown, so both are zeroed before this test creates anything.
    Tracked::alive = 0;
    SceneNode::deleted = 0;
    lua.Class<Tracked>("Tracked").Constructor<>().Field("id", &Tracked::id);
    lua.Class<SceneNode>("Scene.Node").Property("name", [](const SceneNode& n) { return n.name; });
    lua.Class<Vec2>("Vec2")
        .Factory([](double x, double y) {
          // Only x is bound as a field, so the tests observe y through equality.
          return std::make_shared<Vec2>(Vec2{x, y});
        })
        .Field("x", &Vec2::x);
    lua.Class<World>("World")
        .StaticProperty("instance", [] { return gWorld; })
        .Method("Find", &World::Find)
        .Method("Weak",
                [](World& w, int i) { return std::weak_ptr<SceneNode>(w.nodes.at(static_cast<size_t>(i))); })
        .Method("Keep", [](World& w, std::shared_ptr<Tracked> t) { w.kept = std::move(t); })
        .Method("Kept", [](World& w) { return w.kept; })
        .Method("NameOf", [](World&, SceneNode& n) { return n.name; })
        .Method("Mirror", [](World&, Vec2 v) {
          return Vec2{-v.x, -v.y};
        });
    // The order matters: Weak(0) and Weak(1) in the tests rely on Container being first and Camera
    // second.
    world.nodes.push_back(std::make_shared<SceneNode>("Container"));
    world.nodes.push_back(std::make_shared<SceneNode>("Camera"));
  }
  void TearDown() override {
    testsupport::LuaTest::TearDown();
    // Cleared last, so the world can still be reached while the base class tears down.
    gWorld = nullptr;
  }
  World world;
};

TEST_F(ObjectTest, LuaOwnedObjectIsDestroyedByTheCollector) {
  Run("t = CS.Tracked(); t.id = 3");
  EXPECT_EQ(Tracked::alive, 1);
  // The global t still refers to the object, so this collection must leave it alone.
  lua.Collect();
  EXPECT_EQ(Tracked::alive, 1);
  Run("t = nil");
  lua.Collect();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ObjectTest, HostSharingALuaObjectKeepsItAlive) {
  // The local t ends with the chunk, which leaves world.kept as the owner that carries the object
  // through the collection.
  Run("local t = CS.Tracked(); t.id = 9; CS.World.instance:Keep(t)");
  lua.Collect();
  ASSERT_EQ(Tracked::alive, 1);
  EXPECT_EQ(world.kept->id, 9);
  EXPECT_EQ(Eval<int>("CS.World.instance:Kept().id"), 9);
  // Kept() gave Lua a share again, so both steps are needed: the reset drops the host's share and
  // the collection drops Lua's.
  world.kept.reset();
  lua.Collect();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST_F(ObjectTest, EngineHandleKnowsWhenItsObjectIsDestroyed) {
  Run("node = CS.World.instance:Find('Camera'); weak = CS.World.instance:Weak(0)");
  EXPECT_EQ(Eval<std::string>("node.name"), "Camera");
  EXPECT_EQ(Eval<std::string>("weak.name"), "Container");
  // Destroys both nodes while node, made from a raw pointer, and weak, made from a weak_ptr, are
  // still held by the script. Reading a property and passing the handle as an argument then raise
  // an error, while tostring still answers.
  world.nodes.clear();
  EXPECT_EQ(ErrorOf("return node.name"), "test:1: attempt to use a destroyed Scene.Node");
  EXPECT_EQ(ErrorOf("return CS.World.instance:NameOf(weak)"),
            "test:1: attempt to use a destroyed Scene.Node");
  EXPECT_EQ(Eval<std::string>("tostring(node)"), "Scene.Node (destroyed)");
  EXPECT_TRUE(Eval<bool>("CS.World.instance:Find('Camera') == nil"));
  // Handles of destroyed objects are collected without reaching for them.
  Run("node = nil; weak = nil");
  lua.Collect();
  EXPECT_EQ(SceneNode::deleted, 2);  // by the engine only
}

TEST_F(ObjectTest, CollectingAHandleNeverTouchesTheEnginesObject) {
  // A weak_ptr watches the node without adding to use_count, so a count of 1 means that no handle
  // took a share.
  const std::weak_ptr<SceneNode> camera = world.nodes[1];
  Run("local node = CS.World.instance:Find('Camera'); local weak = CS.World.instance:Weak(1)");
  lua.Collect();
  EXPECT_EQ(SceneNode::deleted, 0);
  EXPECT_EQ(camera.use_count(), 1) << "the engine stays the object's only owner";
  EXPECT_EQ(Eval<std::string>("CS.World.instance:Find('Camera').name"), "Camera");
}

// An engine object marked destroyed but not yet freed (as components are until the end of
// their frame): handles to it and to objects of derived classes die at once.
TEST_F(ObjectTest, HandleDiesWhenItsClassSaysTheObjectIsDestroyed) {
  struct Part : std::enable_shared_from_this<Part> {
    bool destroyed = false;
    virtual ~Part() = default;
  };
  struct Wheel : Part {
    int size = 7;
  };
  // The condition is given for Part alone and reaches Wheel through Base<Part>.
  lua.Class<Part>("Scene.Part").AliveWhile([](const Part& p) { return !p.destroyed; });
  lua.Class<Wheel>("Scene.Wheel").Base<Part>().Field("size", &Wheel::size);
  auto wheel = std::make_shared<Wheel>();
  lua.Globals().Set("wheel", std::weak_ptr<Wheel>(wheel));
  EXPECT_EQ(Eval<int>("wheel.size"), 7);
  // The shared_ptr still holds the memory, so only the flag can make the handle fail.
  wheel->destroyed = true;
  EXPECT_EQ(ErrorOf("return wheel.size"), "test:1: attempt to use a destroyed Scene.Wheel");
  EXPECT_EQ(Eval<std::string>("tostring(wheel)"), "Scene.Wheel (destroyed)");
  // Pushing an object that already counts as destroyed gives nil, not a dead handle.
  lua.Globals().Set("again", std::weak_ptr<Wheel>(wheel));
  EXPECT_TRUE(Eval<bool>("again == nil"));
  Run("wheel = nil");
  lua.Collect();
}

// rawequal and table keys ignore __eq, so pushing the same node again has to give the same Lua
// value. The handles from Find and Weak are only required to be equal under ==.
TEST_F(ObjectTest, SameObjectPushedTwiceIsTheSameValue) {
  EXPECT_TRUE(Eval<bool>("rawequal(CS.World.instance:Find('Camera'), CS.World.instance:Find('Camera'))"));
  EXPECT_TRUE(Eval<bool>("CS.World.instance:Find('Camera') == CS.World.instance:Weak(1)"));
  EXPECT_FALSE(Eval<bool>("CS.World.instance:Find('Camera') == CS.World.instance:Find('Container')"));
  EXPECT_TRUE(
      Run<bool>("local seen = {[CS.World.instance:Find('Camera')] = true}; "
                "return seen[CS.World.instance:Find('Camera')] == true"));
  EXPECT_TRUE(Eval<bool>("rawequal(CS.World.instance, CS.World.instance)"));
}

TEST_F(ObjectTest, ValueTypesCopyAndCompareByValue) {
  EXPECT_TRUE(Eval<bool>("CS.Vec2(1, 2) == CS.Vec2(1, 2)"));
  EXPECT_FALSE(Eval<bool>("CS.Vec2(1, 2) == CS.Vec2(1, 3)"));
  EXPECT_TRUE(Eval<bool>("CS.World.instance:Mirror(CS.Vec2(1, 2)) == CS.Vec2(-1, -2)"));
  // Mirror returns a separate value, so changing v.x to 7 afterwards leaves w.x at -1.
  Run("v = CS.Vec2(1, 2); w = CS.World.instance:Mirror(v); v.x = 7");
  EXPECT_DOUBLE_EQ(Eval<double>("w.x"), -1);
  // Objects of different classes compare unequal without raising an error.
  EXPECT_FALSE(Eval<bool>("CS.Vec2(0, 0) == CS.Tracked()"));
}

TEST_F(ObjectTest, HostReadsObjectsBackFromLua) {
  Run("t = CS.Tracked(); t.id = 5; node = CS.World.instance:Find('Camera')");
  auto globals = lua.Globals();
  EXPECT_EQ(globals.Get<std::shared_ptr<Tracked>>("t")->id, 5);
  EXPECT_EQ(globals.Get<SceneNode*>("node"), world.nodes[1].get());
  EXPECT_EQ(globals.Get<std::weak_ptr<SceneNode>>("node").lock(), world.nodes[1]);
  // An absent key reads as a null pointer, whereas an object of another class throws.
  EXPECT_EQ(globals.Get<Tracked*>("missing"), nullptr);
  EXPECT_THROW(globals.Get<SceneNode*>("t"), luabind::Error);
  globals.Set("fresh", std::make_shared<Tracked>());
  // Two are alive: t from the script and fresh, which Lua alone keeps after the temporary
  // shared_ptr is gone.
  EXPECT_EQ(Tracked::alive, 2);
}

}  // namespace
