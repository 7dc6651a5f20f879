// Lua functions as host callbacks of several shapes, their errors, their release by the
// per-frame housekeeping, and host functions handed to Lua.

#include <functional>
#include <memory>
#include <thread>

#include "support/LuaTest.h"

namespace {

// Passes Lua functions to a host object, which keeps them as std::function values, then calls them
// from C++ and checks what the script recorded or returned. Errors raised inside a callback do not
// reach the C++ caller; they go to the handler set in SetUp, which collects them. Dropping a
// callback does not free its Lua function at once: that waits for lua.Tick(), and the release
// cases watch it through a table with weak keys. The remaining cases send functions the other way,
// from host to Lua, and let a callback outlive its state.
enum class NetWorkState { Connected = 1, Closed = 2 };

struct Node {
  std::string name;
};

struct LoginReply {
  std::string gate;
  int port = 0;
};

// Stands in for host code that stores callbacks. Each member has a different signature, so each
// exercises another conversion of arguments or result.
struct Hub {
  std::function<void()> onTick;
  std::function<void(bool)> onPause;
  std::function<void(int)> onCode;
  std::function<void(std::string)> onStatus;
  std::function<void(std::vector<uint8_t>)> onMessage;
  std::function<void(NetWorkState)> onState;
  std::function<void(int, LoginReply)> onLogin;
  std::function<std::shared_ptr<Node>()> getContainer;
  std::function<std::shared_ptr<Node>(std::shared_ptr<Node>)> spawn;
  std::function<int(int, int)> add;
};

class CallbackTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    lua.SetErrorHandler([this](const std::string& m) { errors.push_back(m); });
    lua.Enum<NetWorkState>("Net.NetWorkState").Value("Connected", NetWorkState::Connected);
    // The factory hands out shared pointers, so a node can be held by Lua and by the host at the
    // same time.
    lua.Class<Node>("Node")
        .Factory([](std::string n) { return std::make_shared<Node>(Node{std::move(n)}); })
        .Field("name", &Node::name);
    lua.Class<LoginReply>("Net.LoginAuthResp")
        .Field("gate", &LoginReply::gate)
        .Field("port", &LoginReply::port);
    // Scripts get a pointer to the fixture's own hub, so a callback set from Lua can be called
    // directly from the test.
    lua.Class<Hub>("Hub")
        .StaticProperty("instance", [this] { return &hub; })
        .Method("OnTick", [](Hub& h, std::function<void()> f) { h.onTick = std::move(f); })
        .Method("OnPause", [](Hub& h, std::function<void(bool)> f) { h.onPause = std::move(f); })
        .Method("OnCode", [](Hub& h, std::function<void(int)> f) { h.onCode = std::move(f); })
        .Method("OnStatus", [](Hub& h, std::function<void(std::string)> f) { h.onStatus = std::move(f); })
        .Method("OnMessage",
                [](Hub& h, std::function<void(std::vector<uint8_t>)> f) { h.onMessage = std::move(f); })
        .Method("OnState", [](Hub& h, std::function<void(NetWorkState)> f) { h.onState = std::move(f); })
        .Method("OnLogin", [](Hub& h, std::function<void(int, LoginReply)> f) { h.onLogin = std::move(f); })
        .Method("OnSpawn",
                [](Hub& h, std::function<std::shared_ptr<Node>(std::shared_ptr<Node>)> f) {
                  h.spawn = std::move(f);
                })
        .Property(
            "tick", [](Hub& h) { return h.onTick; },
            [](Hub& h, std::function<void()> f) { h.onTick = std::move(f); })
        .Property("adder",
                  [](Hub&) { return std::function<int(int, int)>([](int a, int b) { return a + b; }); })
        .Method("UseAdder", [](Hub& h, std::function<int(int, int)> f) {
          // Stores the function and calls it with 2 and 3 straight away, so the script sees the
          // result of the round trip.
          h.add = std::move(f);
          return h.add(2, 3);
        });
  }

  // Is the Lua function stored in global `name` still referenced from anywhere but `probe`?
  bool StillReferenced(const std::string& name) {
    // The global is cleared and a full collection run first. The weak key in probe then survives
    // just if something else, such as a host callback, still refers to the function.
    Run(name + " = nil");
    lua.Collect();
    return Run<bool>("return next(probe) ~= nil");
  }

  // Members of this fixture are destroyed before its base, so callbacks still stored here are
  // dropped while the base is alive.
  Hub hub;
  std::vector<std::string> errors;
};

TEST_F(CallbackTest, LuaFunctionsBecomeCallbacksOfEachShape) {
  Run(R"(
    got = {}
    local h = CS.Hub.instance
    h:OnTick(function() got.tick = (got.tick or 0) + 1 end)
    h:OnPause(function(p) got.pause = p end)
    h:OnCode(function(c) got.code = c end)
    h:OnStatus(function(s) got.status = s end)
    h:OnMessage(function(m) got.message = m end)
    h:OnState(function(s) got.state = s end)
    h:OnLogin(function(code, reply) got.login = code .. ' ' .. reply.gate .. ':' .. reply.port end)
    h:OnSpawn(function(n) n.name = n.name .. '(clone)'; return n end)
  )");
  hub.onTick();
  hub.onTick();
  hub.onPause(true);
  hub.onCode(-7);
  hub.onStatus("Update Failed\xef\xbc\x9a");
  // The zero byte must not end the message: bytes reach Lua as a string with its full length.
  hub.onMessage({0, 1, 0xff});
  hub.onState(NetWorkState::Connected);
  hub.onLogin(200, LoginReply{"10.0.0.1", 8888});
  auto spawned = hub.spawn(std::make_shared<Node>(Node{"train"}));
  EXPECT_EQ(Eval<int>("got.tick"), 2);
  EXPECT_TRUE(Eval<bool>("got.pause == true"));
  EXPECT_EQ(Eval<int>("got.code"), -7);
  EXPECT_EQ(Eval<std::string>("got.status"), "Update Failed\xef\xbc\x9a");
  EXPECT_TRUE(Eval<bool>("got.message == '\\0\\1\\255'"));
  EXPECT_TRUE(Eval<bool>("got.state == CS.Net.NetWorkState.Connected"));
  EXPECT_EQ(Eval<std::string>("got.login"), "200 10.0.0.1:8888");
  ASSERT_TRUE(spawned);
  // Lua changed the name on the host's own node and returned it, so the new name is visible here.
  EXPECT_EQ(spawned->name, "train(clone)");
  EXPECT_TRUE(errors.empty());
}

TEST_F(CallbackTest, FunctionReadFromATableActsAsHook) {
  Run("function GetContainer() return CS.Node('root') end; function MainPause(p) paused = p end");
  auto globals = lua.Globals();
  auto getContainer = globals.Get<std::function<std::shared_ptr<Node>()>>("GetContainer");
  EXPECT_EQ(getContainer()->name, "root");
  globals.Get<std::function<void(bool)>>("MainPause")(true);
  EXPECT_TRUE(Eval<bool>("paused"));
  // A global that does not exist gives an empty function instead of an error, so the host can test
  // for an optional hook.
  EXPECT_FALSE(globals.Get<std::function<void()>>("MainQuit"));
}

TEST_F(CallbackTest, ErrorsInsideCallbacksGoToTheHandler) {
  Run("CS.Hub.instance:OnCode(function(c) error('bad code ' .. c) end)\n"
      "CS.Hub.instance:OnSpawn(function() return 42 end)");
  EXPECT_NO_THROW(hub.onCode(3));
  ASSERT_EQ(errors.size(), 1u);
  // The first line holds the chunk name, line and message; the traceback follows it and is checked
  // separately.
  EXPECT_EQ(errors[0].substr(0, errors[0].find('\n')), "test:1: bad code 3");
  EXPECT_NE(errors[0].find("stack traceback"), std::string::npos);
  // The callback returns a number where a Node is wanted. The caller gets a null pointer, and the
  // mismatch is reported to the handler.
  EXPECT_EQ(hub.spawn(nullptr), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "callback result: wrong kind of value (number)");
  // Neither kind of failure may leave values on the Lua stack.
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(CallbackTest, DroppedCallbacksAreReleasedByTick) {
  // With weak keys the table does not keep the function alive itself, so it can show when the last
  // real reference is gone.
  Run("probe = setmetatable({}, {__mode = 'k'}); f = function() end; probe[f] = true; "
      "CS.Hub.instance:OnTick(f)");
  EXPECT_TRUE(StillReferenced("f"));
  // Emptying the std::function just marks the Lua function for release, so it is still referenced
  // until Tick.
  hub.onTick = nullptr;
  EXPECT_TRUE(StillReferenced("f")) << "released before the housekeeping step";
  lua.Tick();
  EXPECT_FALSE(StillReferenced("f"));
}

TEST_F(CallbackTest, CallbackDroppedOnAnotherThreadIsReleasedOnTheMainThread) {
  Run("probe = setmetatable({}, {__mode = 'k'}); f = function() end; probe[f] = true; "
      "CS.Hub.instance:OnTick(f)");
  // The move makes the thread's lambda the owner, so the callback is dropped over there. The join
  // makes sure this has happened before the checks below.
  std::jthread([callback = std::move(hub.onTick)]() mutable { callback = nullptr; }).join();
  EXPECT_TRUE(StillReferenced("f"));
  lua.Tick();
  EXPECT_FALSE(StillReferenced("f"));
}

TEST_F(CallbackTest, CallbackGivenBackToLuaIsTheOriginalFunction) {
  Run("f = function() end; CS.Hub.instance.tick = f");
  // A callback that came from Lua is handed back as the same function and not as a new wrapper, so
  // comparing it works.
  EXPECT_TRUE(Eval<bool>("CS.Hub.instance.tick == f"));
  Run("CS.Hub.instance.tick = nil");
  // Assigning nil empties the host's function, and an empty function reads as nil.
  EXPECT_FALSE(hub.onTick);
  EXPECT_TRUE(Eval<bool>("CS.Hub.instance.tick == nil"));
}

TEST_F(CallbackTest, HostFunctionsAreCallableFromLua) {
  EXPECT_EQ(Eval<int>("CS.Hub.instance.adder(4, 5)"), 9);
  // A host function can go out to Lua and return as a callback argument: 2 + 3 gives 5.
  EXPECT_EQ(Eval<int>("CS.Hub.instance:UseAdder(CS.Hub.instance.adder)"), 5);
  EXPECT_EQ(ErrorOf("CS.Hub.instance.adder('x', 1)"),
            "test:1: bad argument #1 to 'host function' (int32 expected, got string)");
  EXPECT_EQ(Eval<int>("CS.Hub.instance:UseAdder(function(a, b) return a * b end)"), 6);
}

TEST(CallbackLifetime, CallbackOutlivingItsStateDoesNothing) {
  // Declared outside the block so that it is still there when the state has been destroyed.
  std::function<void(int)> callback;
  {
    luabind::State lua;
    lua.Run("f = function(n) error('never') end", "test");
    callback = lua.Globals().Get<std::function<void(int)>>("f");
  }
  EXPECT_NO_THROW(callback(1));
  // Dropping the callback must also work with no state left to release the function in.
  callback = nullptr;
}

}  // namespace
