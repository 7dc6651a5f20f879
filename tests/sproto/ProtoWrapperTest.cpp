// The example game's proto.lua over the core, with its own game.sproto compiled to a file,
// and the RPC header bytes of a request and its response.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "LuaHarness.h"
#include "sproto/SchemaCompiler.h"

namespace sproto::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each test gets a fresh fixture, hence its own Lua state, and globals set by one test cannot leak
// into another.
class ProtoWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sproto_wrapper_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Both schemas are written to disk as binaries because the tests open them by path through
    // proto.load.
    Write("game.spb",
          CompileSchema(ReadText(fs::path(VELMORA_SOURCE_DIR) / "examples/railway/proto/game.sproto")));
    // The protocols cover three shapes: foobar has a request and a response, foo has no request
    // and an empty response, and note has a request that gets no answer.
    Write("rpc.spb", CompileSchema(R"(
      .package { type 0 : integer  session 1 : integer  ud 2 : string }
      foobar 1 { request { what 0 : string } response { ok 0 : boolean } }
      foo 2 { response nil }
      note 3 { request { n 0 : integer } }
    )"));
    // package.path is replaced, not extended, so Lua scripts are looked up only in the example's
    // folder; the preloaded core does not depend on it. The chunk leaves proto and dir as globals
    // for the tests, with a slash at the end of dir, and returns nothing, hence the expected empty
    // string.
    ASSERT_EQ(lua.Eval("package.path = '" +
                       (fs::path(VELMORA_SOURCE_DIR) / "examples/railway/scripts/?.lua").string() +
                       "'\nproto = require 'proto'\ndir = '" + dir.string() + "/'"),
              "");
  }
  void TearDown() override { fs::remove_all(dir); }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }

  fs::path dir;
  LuaHarness lua;
};

TEST_F(ProtoWrapperTest, EncodesAndDecodesTheGameMessagesByTypeName) {
  // The key in stations equals the id inside the entry, 3 in both places, and 1 << 40 needs more
  // than 32 bits. The default Station shows that absent fields come out as 0 and the empty string.
  EXPECT_EQ(
      lua.Eval(
          "local p = proto.load(dir .. 'game.spb')\n"
          "local player = {uid = 7, name = 'Ann', coins = 1 << 40, stations = {[3] = {id = 3, level = 2}}}\n"
          "local t, n = p:decode('Player', p:encode('Player', player))\n"
          "return same(t, player), n, same(p:pdecode('Player', p:pencode('Player', player)), player),\n"
          "       p:has_type('login.request'), p:has_type('Nope'), show(p:default('Station'))"),
      "true | 45 | true | true | false | {id=0,level=0,name=\"\"}");
  // The match drops whatever position Lua puts before the message, so the test does not depend on
  // line numbers in proto.lua.
  EXPECT_EQ(lua.Eval("local p = proto.load(dir .. 'game.spb') local ok, err = pcall(p.encode, p, 'Nope', {}) "
                     "return ok, err:match('proto: .*')"),
            "false | proto: unknown type Nope");
  EXPECT_EQ(lua.Eval("local ok, err = pcall(proto.new, 'junk') return ok, err:match('proto: .*')"),
            "false | proto: not a schema binary");
}

TEST_F(ProtoWrapperTest, ProtocolsByNameAndTag) {
  // a == b checks that name and tag lead to the same protocol table. logout has confirm set but no
  // response type, while coins has neither and so expects no answer. The pcall stands last because
  // only the final expression of a return list keeps all its results.
  EXPECT_EQ(
      lua.Eval(
          "local p = proto.load(dir .. 'game.spb')\n"
          "local a, b, c = p:protocol('login'), p:protocol(3), p:protocol('logout')\n"
          "return a == b, a.tag, b.name, a.request == p:type('login.request'), c.confirm, c.response,\n"
          "       p:protocol('coins').response, p:protocol('coins').confirm, pcall(p.protocol, p, 'nope')"),
      "true | 3 | login | true | true | nil | nil | false | false | proto: unknown protocol nope");
}

// The header and body of foobar(tag 1), session 1, what = "foo", and of its response.
TEST_F(ProtoWrapperTest, RequestAndResponsePayloadBytes) {
  // Unpacked, the request starts with 02 00 for two fields, then 04 00 twice: an inline value n is
  // stored as (n + 1) * 2, so type and session are both 1. The body holds one field whose data
  // follows as length 3 and "foo". That makes 6 + 11 = 17 bytes, padded with seven zeros to 24.
  // The response header has 01 00 in place of the type, which skips that tag, so only the session
  // ties it to its request.
  EXPECT_EQ(
      lua.Eval(
          "local host = proto.load(dir .. 'rpc.spb'):host('package')\n"
          "local request = host:request('foobar', {what = 'foo'}, 1)\n"
          "return hex(request), hex(proto.unpack(request)), hex(host:response('foobar', {ok = true}, 1))"),
      HexDigits("55 02 04 04 01 c4 03 66 6f 01 6f") + " | " +
          HexDigits("02 00 04 00 04 00 | 01 00 00 00 03 00 00 00 66 6f 6f | 00 00 00 00 00 00 00") + " | " +
          HexDigits("55 02 01 04 01 01 04"));
}

TEST_F(ProtoWrapperTest, ClientAndServerExchangeThroughDispatch) {
  // For a request, dispatch returns kind, name, arguments and a responder; for a response, kind,
  // session, result and user data. note is sent without a session, so its responder is nil, while
  // foo has one although its arguments and result are nil. The client made no request with session
  // 77, so that response must raise an error.
  EXPECT_EQ(
      lua.Eval("local p = proto.load(dir .. 'rpc.spb')\n"
               "local client, server = p:host('package'), p:host('package')\n"
               "local kind, name, args, respond = server:dispatch(client:request('foobar', {what = 'x'}, 9, "
               "'u'))\n"
               "local rkind, session, result, ud = client:dispatch(respond({ok = true}, 'back'))\n"
               "local nkind, nname, nargs, nrespond = server:dispatch(client:request('note', {n = 5}))\n"
               "local ckind, cname, cargs, crespond = server:dispatch(client:request('foo', nil, 10))\n"
               "local fkind, fsession, fresult = client:dispatch(crespond())\n"
               "return kind, name, args.what, rkind, session, result.ok, ud,\n"
               "       nkind, nname, nargs.n, nrespond, cname, cargs, fkind, fsession, fresult,\n"
               "       server.header_tmp.session, pcall(client.dispatch, client, server:response('foobar', "
               "{}, 77))"),
      "REQUEST | foobar | x | RESPONSE | 9 | true | back | "
      "REQUEST | note | 5 | nil | foo | nil | RESPONSE | 10 | nil | "
      "10 | false | proto: response to unknown session 77");
}

TEST_F(ProtoWrapperTest, TheGameExchangesPingEchoAndLogin) {
  // call runs one full exchange and records both ends: what the server received, then the session
  // and the result the client got back. The doubled backslashes reach Lua as escapes, so hmac is
  // the two bytes 0 and 1 and shows that a zero byte does not cut the field short.
  EXPECT_EQ(
      lua.Eval("local p = proto.load(dir .. 'game.spb')\n"
               "local client, server = p:host('package'), p:host('package')\n"
               "local out = {}\n"
               "local function call(name, args, result, session)\n"
               "  local kind, got, req, respond = server:dispatch(client:request(name, args, session))\n"
               "  out[#out + 1] = got .. '=' .. show(req)\n"
               "  local _, s, res = client:dispatch(respond(result))\n"
               "  out[#out + 1] = s .. ':' .. show(res)\n"
               "end\n"
               "call('ping', {time = 100}, {time = 100}, 1)\n"
               "call('echo', {text = 'hi'}, {text = 'hi'}, 2)\n"
               "call('login', {uid = 1, subid = 2, index = 1, hmac = '\\0\\1', version = 3},\n"
               "     {ok = true, player = {uid = 1, name = 'A'}, servertime = 5}, 3)\n"
               "return table.concat(out, ' ')"),
      "ping={time=100} 1:{time=100} echo={text=\"hi\"} 2:{text=\"hi\"} "
      "login={hmac=\"\\0\\1\",index=1,subid=2,uid=1,version=3} "
      "3:{ok=true,player={name=\"A\",uid=1},servertime=5}");
}

TEST_F(ProtoWrapperTest, CollectingTheSchemaFreesIt) {
  // cobj alone does not keep the schema alive: once p is collected, querytype must reject the
  // handle with an argument error. This holds only if nothing else, such as a cache in the proto
  // module, still refers to p. collectgarbage() runs a full cycle before it returns, so the
  // outcome does not depend on timing.
  EXPECT_EQ(lua.Eval("local p = proto.load(dir .. 'game.spb')\n"
                     "local cobj = p.__cobj\n"
                     "p = nil\n"
                     "collectgarbage() collectgarbage()\n"
                     "return pcall(core.querytype, cobj, 'Player')"),
            "false | bad argument #1 to 'sproto.core.querytype' (Need a sproto object)");
}

}  // namespace
}  // namespace sproto::test
