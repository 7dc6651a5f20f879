// Velmora.LaunchManager as the scripts see it: the instance handle and its lifetime, md5file,
// and extraction and update driven from Lua against a real HTTP server.

#include "content/ContentBindings.h"

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/ThreadManager.h"
#include "engine/ComponentRegistry.h"
#include "support/LuaTest.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// Drives LaunchManager through its Lua binding and checks both sides: what scripts read or get
// raised as errors, and what the C++ instance pointer holds afterwards. Scripts hold handles, not
// owners, so a handle stops working once its component is destroyed. The last test runs the whole
// path, with Lua callbacks collecting statuses while the C++ side steps the game until the final
// "200".
class ContentBindingsTest : public testsupport::LuaTest {
 protected:
  // The binding has to be in place before a test runs its first script, since each one reaches the
  // class through CS.Velmora.
  void SetUp() override { BindContent(lua); }
  void TearDown() override {
    LuaTest::TearDown();
    // The server is shared between tests, and the temporary folder it served was deleted when the
    // test body ended.
    SharedServer().Reset("");
    ThreadManager::Instance()->Dispose();
    engine::World::Get().Reset();
  }

  // The statuses a Lua table collected, in order.
  std::vector<std::string> Seen(const std::string& table) { return Eval<std::vector<std::string>>(table); }
};

TEST_F(ContentBindingsTest, InstanceIsAHandleThatDiesWithTheComponent) {
  EXPECT_TRUE(Eval<bool>("CS.Velmora.LaunchManager.instance == nil"));
  auto first = engine::SceneObject::Create("first launch");
  auto* firstComponent = first->AddComponent<LaunchManager>();
  auto second = engine::SceneObject::Create("second launch");
  auto* secondComponent = second->AddComponent<LaunchManager>();
  // With two components alive, the one added last is the instance.
  ASSERT_EQ(LaunchManager::instance, secondComponent);

  // A Lua global, so the same handle is still there in the later script runs.
  lua.Run("held = CS.Velmora.LaunchManager.instance", "test");
  LaunchManager::instance = firstComponent;
  // Handles to different components compare unequal, and assigning one from Lua changes the C++
  // pointer itself.
  lua.Run("assert(CS.Velmora.LaunchManager.instance ~= held); CS.Velmora.LaunchManager.instance = held",
          "test");
  EXPECT_EQ(LaunchManager::instance, secondComponent);
  lua.Run("CS.Velmora.LaunchManager.instance = nil", "test");
  EXPECT_EQ(LaunchManager::instance, nullptr);
  // A value of the wrong type is refused with an error that names the expected type.
  EXPECT_NE(ErrorOf("CS.Velmora.LaunchManager.instance = 'text'").find("Velmora.LaunchManager"),
            std::string::npos);

  // Puts the second component back as the instance, so that destroying it has a pointer to clear.
  lua.Run("CS.Velmora.LaunchManager.instance = held", "test");
  // The shared pointer still owns the object here, so what follows depends on destruction and not
  // on freed memory.
  engine::SceneObject::DestroyImmediate(second.get());
  EXPECT_EQ(LaunchManager::instance, nullptr);
  EXPECT_TRUE(Eval<bool>("CS.Velmora.LaunchManager.instance == nil"));
  EXPECT_NE(ErrorOf("CS.Velmora.LaunchManager.instance = held")
                .find("attempt to use a destroyed Velmora.LaunchManager"),
            std::string::npos);
  // Destroyed but still held in memory: the handle is dead already.
  EXPECT_NE(ErrorOf("held:CheckExtractResource(function() end)")
                .find("attempt to use a destroyed Velmora.LaunchManager"),
            std::string::npos);
  // Drops the last owner in this test, to repeat the check with the object really gone.
  second.reset();
  engine::World::Get().Reset();
  // The object is gone: the handle no longer reaches it.
  EXPECT_NE(ErrorOf("held:CheckExtractResource(function() end)")
                .find("attempt to use a destroyed Velmora.LaunchManager"),
            std::string::npos);
  EXPECT_EQ(LaunchManager::instance, nullptr);
}

// Scene files use the bare type name, without the namespace that the Lua path has.
TEST_F(ContentBindingsTest, TheComponentTypeIsKnownToSceneFiles) {
  RegisterContentComponents();
  auto component = engine::ComponentRegistry::Create("LaunchManager");
  // The cast also proves the type, since the registry hands back a pointer to the component base.
  ASSERT_NE(dynamic_cast<LaunchManager*>(component.get()), nullptr);
}

// The two digests are the well-known MD5 values of the empty input and of "abc". A file that
// cannot be read raises a Lua error and does not return an empty digest, which a caller might
// compare by mistake.
TEST_F(ContentBindingsTest, Md5fileHashesAFileAndRaisesForOneItCannotRead) {
  TempDir dir;
  WriteFile(dir / "empty", "");
  WriteFile(dir / "abc", "abc");
  lua.Globals().Set("dir", dir.Path());
  EXPECT_EQ(Eval<std::string>("CS.Velmora.LaunchManager.md5file(dir .. '/empty')"),
            "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Eval<std::string>("CS.Velmora.LaunchManager.md5file(dir .. '/abc')"),
            "900150983cd24fb0d6963f7d28e17f72");
  const std::string error = ErrorOf("CS.Velmora.LaunchManager.md5file(dir .. '/missing')");
  EXPECT_NE(error.find("md5file() fail, error:"), std::string::npos) << error;
  // Leaving the argument out is reported under the function's full name.
  EXPECT_NE(ErrorOf("CS.Velmora.LaunchManager.md5file()").find("Velmora.LaunchManager.md5file"),
            std::string::npos);
}

TEST_F(ContentBindingsTest, ScriptsExtractThenUpdateWithLuaCallbacks) {
  TempDir packaged, persistent, served;
  SetFiles res1{{{"Android", "manifest-1"}, {"a.bundle", "bundle-a-1"}}};
  SetFiles scripts1{{{"Script", "script-manifest-1"}, {"l_main.sc", "main-1"}}};
  // Only the Android manifest differs from the packaged resources and only l_main.sc from the
  // packaged scripts, so exactly these two may be downloaded.
  SetFiles res2{{{"Android", "manifest-2"}, {"a.bundle", "bundle-a-1"}}};
  SetFiles scripts2{{{"Script", "script-manifest-1"}, {"l_main.sc", "main-2"}}};
  WriteContent(packaged.Path(), 2, res1, 21, scripts1);
  WriteContent(served.Path(), 3, res2, 22, scripts2);
  SharedServer().Reset(served.Path());

  // Created before the script runs, because the script takes the launch manager from the instance
  // field.
  Game game(packaged.Path(), persistent.Path());
  lua.Globals().Set("url", SharedServer().Address());
  // The update starts from inside the callback that reports the end of extraction, so the manager
  // must accept a new job while it is still delivering that status.
  lua.Run(R"(
    extract, update = {}, {}
    local launch = CS.Velmora.LaunchManager.instance
    launch:CheckExtractResource(function(status)
      extract[#extract + 1] = status
      if status == "200" then
        launch:CheckUpdate(url, function(s) update[#update + 1] = s end, 3, 22)
      end
    end)
  )",
          "test");
  // While the table is empty, update[0] is nil and the comparison is simply false, so polling can
  // begin before the first status arrives.
  ASSERT_TRUE(game.StepUntil([&] { return Eval<bool>("update[#update] == '200'"); }));
  EXPECT_EQ(Seen("extract"),
            (std::vector<std::string>{"res_version", "Android", "script_version", "Script", "200"}));
  const std::string p = persistent.Path();
  // The unchanged a.bundle and Script manifest are absent from the list, and resources are
  // finished before scripts begin.
  EXPECT_EQ(Seen("update"),
            (std::vector<std::string>{"Update resource...", kDownloading + "Android", p + "/Android/Android",
                                      "Update script...", kDownloading + "l_main.sc", p + "/Script/l_main.sc",
                                      "200"}));
  EXPECT_EQ(ReadFile(p + "/Script/l_main.sc"), "main-2");

  // A version that is not a number is the script's error, and nothing starts.
  EXPECT_NE(ErrorOf("CS.Velmora.LaunchManager.instance:CheckUpdate(url, function() end, 'three', 22)")
                .find("Velmora.LaunchManager.CheckUpdate"),
            std::string::npos);
}

}  // namespace
