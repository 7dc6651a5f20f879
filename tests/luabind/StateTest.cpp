// Running chunks, errors with file:line, environment tables, table access, module searchers,
// the sandbox of require and the chunk loaders.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/LuaTest.h"

namespace {

using StateTest = testsupport::LuaTest;

TEST_F(StateTest, ChunkErrorsCarryChunkNameAndLine) {
  try {
    // The newline puts error on the second line. error prefixes a text message with the position
    // of its caller, which gives "main:2:".
    lua.Run("local x = 1\nerror('broken')", "main");
    FAIL() << "no error";
  } catch (const luabind::Error& e) {
    EXPECT_STREQ(e.what(), "main:2: broken");
    EXPECT_NE(e.Traceback().find("stack traceback"), std::string::npos);
  }
  EXPECT_EQ(ErrorOf("local = 1"), "test:1: <name> expected near '='");
  // An error object that is not text gets no position. A plain table is reported only by its type,
  // and one with __tostring by what that returns.
  EXPECT_EQ(ErrorOf("error({})"), "(error object is a table value)");
  EXPECT_EQ(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))"), "custom");
}

TEST_F(StateTest, ChunkRunsInAnEnvironmentThatFallsThroughToGlobals) {
  auto env = lua.NewTable();
  auto meta = lua.NewTable();
  // Reads that miss in env go on to the globals. There is no __newindex, so an assignment such as
  // mine stays in env itself.
  meta.Set("__index", lua.Globals());
  env.SetMetatable(meta);
  Run("shared = 'global'");
  lua.Run("mine = shared .. '+env'", "main", &env);
  EXPECT_EQ(env.Get<std::string>("mine"), "global+env");
  // shared was never stored in env, so this passes only because Get honours __index.
  EXPECT_EQ(env.Get<std::string>("shared"), "global");
  EXPECT_TRUE(Eval<bool>("mine == nil"));
}

TEST_F(StateTest, TableAccessFailuresBecomeErrors) {
  Run("t = setmetatable({}, {__index = function(_, k) error('no ' .. k) end})");
  auto t = lua.Globals().Get<luabind::Table>("t");
  EXPECT_THROW(t.Get<int>("x"), luabind::Error);
  // __index runs only for absent keys and there is no __newindex. The Set therefore stores x
  // directly, and the same Get that raised before now finds 4.
  t.Set("x", 4);
  EXPECT_EQ(t.Get<int>("x"), 4);
  t.Set("s", "text");
  EXPECT_EQ(t.Get<std::string>("s"), "text");
  EXPECT_FALSE(t.Metatable().IsNil());
}

TEST_F(StateTest, ModuleLoaderRunsAfterPreloadAndRenamesTheChunk) {
  std::vector<std::string> asked;
  // The loader gets the name by reference. What it leaves there becomes the chunk name and the
  // second argument the module receives, while require keeps its own name for the module.
  lua.AddModuleLoader([&](std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    name += ".bytes";
    if (name == "ui/uimanager.bytes")
      return "return {name = select(2, ...), where = debug.getinfo(1, 'S').source}";
    if (name == "bad.bytes") return "return {";
    return std::nullopt;
  });
  EXPECT_EQ(Eval<std::string>("require('ui/uimanager').name"), "ui/uimanager.bytes");
  EXPECT_EQ(Eval<std::string>("require('ui/uimanager').where"), "@ui/uimanager.bytes");
  // string and CS are already known to require, so the loader is never asked for them.
  EXPECT_TRUE(Eval<bool>("require('string') == string and require('CS') == CS"));
  // One entry for two requires of ui/uimanager: the second was answered from package.loaded.
  EXPECT_EQ(asked, (std::vector<std::string>{"ui/uimanager"}));

  // The dot is not turned into a slash, so the loader compares "ui.uimanager.bytes" and declines.
  // The message shows both the name asked for and the name the loader changed it to.
  const std::string missing = ErrorOf("require('ui.uimanager')");
  EXPECT_NE(missing.find("module 'ui.uimanager' not found"), std::string::npos) << missing;
  EXPECT_NE(missing.find("no module 'ui.uimanager' in the host loader ('ui.uimanager.bytes')"),
            std::string::npos)
      << missing;
  // Source that was found but does not compile ends the search with an error instead of counting
  // as not found.
  EXPECT_NE(ErrorOf("require('bad')").find("error loading module 'bad'"), std::string::npos);
}

TEST_F(StateTest, ModuleLoaderTakesCompiledChunksOnlyWhenAddedForThem) {
  Run("dumped = string.dump(function() return 'compiled' end)");
  const std::string bytecode = lua.Globals().Get<std::string>("dumped");
  // Added without a Chunks argument, so this loader's results are loaded as source text only, even
  // when bytecode is what it returns.
  lua.AddModuleLoader([&](std::string& name) -> std::optional<std::string> {
    if (name == "refused") return bytecode;
    return std::nullopt;
  });
  lua.AddModuleLoader(
      [&](std::string& name) -> std::optional<std::string> {
        if (name == "checked") return bytecode;
        if (name == "source") return "return 'source'";
        return std::nullopt;
      },
      luabind::Chunks::SourceOrCompiled);
  EXPECT_NE(ErrorOf("require('refused')").find("attempt to load a binary chunk (mode is 't')"),
            std::string::npos);
  EXPECT_EQ(Eval<std::string>("require('checked')"), "compiled");
  EXPECT_EQ(Eval<std::string>("require('source')"), "source");
}

// require finds nothing on disk, and no entry point runs precompiled chunks.
class SandboxTest : public testsupport::LuaTest {
 protected:
  // The files are written by relative name, so the working directory has to change first. It
  // belongs to the whole process, hence the saved previous path. The process id keeps parallel
  // runs apart.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("velmora-sandbox-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ofstream("stray.lua") << "return 'found on disk'";
    std::ofstream("text.lua") << "return 'text', ...";
    Run("dumped = string.dump(function() return 'ran bytecode' end)");
    std::ofstream("compiled.luac", std::ios::binary) << lua.Globals().Get<std::string>("dumped");
  }
  void TearDown() override {
    // Step out of the directory before deleting it, so the process is not left in a removed one.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    LuaTest::TearDown();
  }
  std::filesystem::path dir, previous;
};

TEST_F(SandboxTest, RequireFindsNothingOutsideThePreloadsAndTheHostLoaders) {
  // The single searcher left is the one for preloads. Each host loader adds its own, hence 2
  // further down.
  EXPECT_EQ(Eval<int>("#package.searchers"), 1);
  EXPECT_TRUE(Eval<bool>("package.loadlib == nil"));
  EXPECT_NE(ErrorOf("require 'stray'").find("module 'stray' not found"), std::string::npos);
  lua.AddModuleLoader([](std::string&) -> std::optional<std::string> { return std::nullopt; });
  EXPECT_EQ(Eval<int>("#package.searchers"), 2);
  EXPECT_NE(ErrorOf("require 'stray'").find("module 'stray' not found"), std::string::npos);
}

TEST_F(SandboxTest, EveryChunkLoaderTakesSourceTextOnly) {
  const std::string refused = "attempt to load a binary chunk";
  struct Case {
    const char* code;
  };
  // One case for each way in: a string under several modes, a reader function that hands over the
  // chunk once and then nil, and files. load and loadfile return nil and a message, which assert
  // raises; dofile raises by itself.
  const Case binary[] = {
      {"assert(load(dumped))()"},
      {"assert(load(dumped, 'c', 'b'))()"},
      {"assert(load(dumped, 'c', 'bt', {}))()"},
      {"local given = false; assert(load(function() if given then return nil end given = true; return dumped "
       "end))()"},
      {"assert(loadfile('compiled.luac'))()"},
      {"assert(loadfile('compiled.luac', 'b'))()"},
      {"dofile('compiled.luac')"},
  };
  for (const auto& c : binary) {
    SCOPED_TRACE(c.code);
    EXPECT_NE(ErrorOf(c.code).find(refused), std::string::npos) << ErrorOf(c.code);
  }
  // The mode "b" keeps its meaning: it refuses source text.
  const Case textUnderB[] = {
      {"assert(load('return 1', 'c', 'b'))()"},
      {"assert(load('return 1', 'c', 'b', {}))()"},
      {"assert(loadfile('text.lua', 'b'))()"},
  };
  // Bytecode under "b" was refused above as well, so that mode now loads nothing. The message
  // tells which kind was turned away.
  for (const auto& c : textUnderB) {
    SCOPED_TRACE(c.code);
    EXPECT_NE(ErrorOf(c.code).find("attempt to load a text chunk"), std::string::npos) << ErrorOf(c.code);
  }
  EXPECT_NE(ErrorOf("load('return 1', 'c', {})").find("bad argument #3"), std::string::npos)
      << ErrorOf("load('return 1', 'c', {})");
  // Source text still loads, with its chunk name, mode and environment as given.
  EXPECT_EQ(Eval<int>("load('return 1 + 1')()"), 2);
  // x exists only in the table given as the fourth argument, so 5 shows that the environment was
  // applied.
  EXPECT_EQ(Eval<int>("load('return x', 'c', 't', {x = 5})()"), 5);
  EXPECT_EQ(Eval<std::string>("dofile('text.lua')"), "text");
  // text.lua returns 'text' followed by its arguments, so the second value is 'arg'. It uses no
  // globals and can run in an empty environment.
  EXPECT_EQ(Eval<std::string>("select(2, loadfile('text.lua', 'bt', {})('arg'))"), "arg");
  EXPECT_EQ(Eval<int>("loadfile('text.lua', 't', {x = 1}) and 1"), 1);
}

TEST_F(StateTest, PreloadedModuleComesFirst) {
  lua.Preload("native", [](lua_State* L) {
    lua_pushliteral(L, "from preload");
    return 1;
  });
  // This loader answers every name, native included, so "from preload" can only come from the
  // order of the searchers.
  lua.AddModuleLoader([](std::string&) -> std::optional<std::string> { return "return 'from loader'"; });
  EXPECT_EQ(Eval<std::string>("require('native')"), "from preload");
  EXPECT_EQ(Eval<std::string>("require('other')"), "from loader");
}

}  // namespace
