// The networking classes as the scripts see them: the manager driven from Lua against the
// development login and game servers on loopback, with a real dispatcher and player stepping
// frames, the records, the state enumeration and the byte stream.

#include "net/NetBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "base/BaseBindings.h"
#include "engine/Dispatcher.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "net/DevGameServer.h"
#include "net/DevLoginServer.h"
#include "support/LuaTest.h"

namespace {

using namespace nettest;
using namespace std::string_literals;

// Every callback of the scripts below goes through note(), which also records whether it ran
// on the main thread; script errors inside callbacks are collected.
constexpr const char* kPrelude = R"(
  events = {}
  offMain = false
  function note(e)
    events[#events + 1] = tostring(e)
    if not onMain() then offMain = true end
  end
  function stateNoted(s) note("state " .. s) end
)";

class NetBindingsTest : public testsupport::LuaTest {
 protected:
  NetBindingsTest() : player(engine::Player::Settings{}) {
    engine::World::Get().Reset();
    engine::SceneObject::Create("dispatcher")->AddComponent<engine::Dispatcher>();
    player.Step();
    BindNet(lua);
    BindBase(lua);
    // An error inside a callback does not reach the Run or Eval of the test. It is kept here, and
    // the destructor fails the test for it.
    lua.SetErrorHandler([this](const std::string& message) { callbackErrors.push_back(message); });
    // The thread id is taken once, while the fixture is built on the main thread, and compared
    // with the calling thread at each note().
    lua.Globals().Set("onMain", std::function<bool()>([main = std::this_thread::get_id()] {
                        return std::this_thread::get_id() == main;
                      }));
    lua.Run(kPrelude, "prelude");
  }
  ~NetBindingsTest() override {
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(callbackErrors.empty()) << callbackErrors.front();
    EXPECT_FALSE(Eval<bool>("offMain")) << "a callback ran off the main thread";
    // Whatever the scripts still hold is disposed with the state, while the dispatcher exists.
    lua.Run("net = nil; collectgarbage()", "teardown");
    engine::World::Get().Reset();
    lua.SetErrorHandler(nullptr);  // the state outlives callbackErrors
  }

  // All notes so far in the order they came, joined by commas. Scripts set events = {} to start
  // counting afresh.
  std::string Events() { return Eval<std::string>("table.concat(events, ',')"); }
  // A manager in the global `net` connected to the peer as the game server.
  void ConnectScriptsTo(LoopbackPeer& peer) {
    Run("net = CS.Net.NetManager(nil); net:ConnectGameServer('127.0.0.1', " + std::to_string(peer.Port()) +
        ", function(up) note(up) end, nil)");
    // A failed ASSERT leaves only this helper, not the test. Callers therefore wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(peer.Accept());
    // The one event is the connect callback, so on return the manager is connected and events
    // holds "true".
    ASSERT_TRUE(StepUntil("#events == 1"));
  }

  // Steps frames until the Lua expression is true.
  bool StepUntil(const std::string& condition) {
    // The frame is stepped before the condition is read, so what a callback changed in that frame
    // is seen in the same round. It gives up after WaitUntil's default of 5 seconds.
    return WaitUntil([&] {
      player.Step();
      return Eval<bool>(condition);
    });
  }

  engine::Player player;
  std::vector<std::string> callbackErrors;
};

TEST_F(NetBindingsTest, NetWorkStateIsTakenAsANumberOrAValueName) {
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState.Closed"), 0);
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState.Error"), 5);
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState('Timeout')"), 4);
  EXPECT_EQ(Eval<int>("CS.Net.NetWorkState(3)"), 3);

  // A state posted from the main thread reaches the callback at once, as a number.
  Run("net = CS.Net.NetManager(stateNoted)");
  struct Case {
    const char* argument;
    const char* seen;
  };
  // No frame is stepped between the call and the check, so a callback delayed to a later frame
  // would fail here. 'Connected' and 2 must both arrive as the number 2, since stateNoted joins
  // its argument to the text as it is.
  for (const Case c : {Case{"2", "state 2"}, Case{"'Connected'", "state 2"},
                       Case{"'Disconnected'", "state 3"}, Case{"CS.Net.NetWorkState.Error", "state 5"}}) {
    SCOPED_TRACE(c.argument);
    Run("events = {}; net:NetWorkStateChanged(" + std::string(c.argument) + ")");
    EXPECT_EQ(Events(), c.seen);
  }
  EXPECT_NE(ErrorOf("net:NetWorkStateChanged('Lost')").find("Net.NetWorkState expected"), std::string::npos);
}

TEST_F(NetBindingsTest, TheConstructorWantsAStateCallback) {
  // No argument at all is refused while an explicit nil is accepted below. The last case has a
  // valid function and one argument too many.
  for (const char* arguments : {"", "42", "'state'", "{}", "function() end, 1"}) {
    SCOPED_TRACE(arguments);
    EXPECT_NE(ErrorOf("CS.Net.NetManager(" + std::string(arguments) + ")")
                  .find("invalid arguments to Net.NetManager constructor!"),
              std::string::npos);
  }
  // ErrorOf gives an empty text when the chunk runs without an error.
  EXPECT_EQ(ErrorOf("net = CS.Net.NetManager(function(s) end)"), "");
  EXPECT_EQ(ErrorOf("quiet = CS.Net.NetManager(nil); quiet:Dispose()"), "") << "no callback is allowed";
}

TEST_F(NetBindingsTest, LoginRecordsAreReadableAndWritable) {
  // The raw literal passes \0 on as two characters, and Lua turns it into the zero byte. All
  // defaults are read before the first assignment.
  Run(R"(
    req = CS.Net.LoginAuthReq()
    defaults = table.concat({req.openId, req.auth, req.platform, req.appId, req.serverId, req.protocol,
                             req.userData}, "|")
    req.openId, req.userData = "77", "bytes\0kept"
    resp = CS.Net.LoginAuthResp()
    empty = resp.gate == "" and resp.port == 0 and resp.uid == "" and resp.subid == "" and
            resp.secret == "" and resp.servertimezone == ""
    resp.gate, resp.port, resp.servertimezone = "10.0.0.2", 7001, "+0800"
  )");
  EXPECT_EQ(Eval<std::string>("defaults"), "1|a|vandrel|3|1|tcp|test");
  EXPECT_EQ(Eval<std::string>("req.openId"), "77");
  // The s suffix keeps the zero byte in the expected value; a plain literal would end at "bytes".
  EXPECT_EQ(Eval<std::string>("req.userData"), "bytes\0kept"s);
  EXPECT_TRUE(Eval<bool>("empty"));
  EXPECT_EQ(Eval<std::string>("resp.gate .. ':' .. resp.port .. ' ' .. resp.servertimezone"),
            "10.0.0.2:7001 +0800");
  // port takes whole numbers only: neither a word nor a number with a fraction is converted.
  EXPECT_NE(ErrorOf("resp.port = 'seven'"), "");
  EXPECT_NE(ErrorOf("resp.port = 1.5"), "");
}

TEST_F(NetBindingsTest, LogsInFromTheScripts) {
  Net::DevGameServer game({}, nullptr);
  // The game server is made first because the login server must be told its port. That port comes
  // back to the script as resp.port.
  Net::DevLoginServer login({.gateHost = "127.0.0.1", .gatePort = game.Port()}, nullptr);
  // result is set after the note, so once it is not nil the login event is already in the list.
  Run(R"(
    net = CS.Net.NetManager(stateNoted)
    local req = CS.Net.LoginAuthReq()
    req.openId = "4242"
    net:ConnectLoginServer("127.0.0.1", )" +
      std::to_string(login.Port()) + R"(, req, function(code, resp)
      note("login " .. code)
      result = resp
    end)
  )");
  ASSERT_TRUE(StepUntil("result ~= nil"));
  // The dispose and one more frame come before the events are compared, so a state reported on
  // closing would show up as a fourth entry.
  Run("net:DisposeLoginConnect()");
  player.Step();
  EXPECT_EQ(Events(), "state 1,state 2,login 200") << "Connecting, Connected, then the one result";
  EXPECT_EQ(Eval<std::string>("result.gate"), "127.0.0.1");
  EXPECT_EQ(Eval<int>("result.port"), game.Port());
  EXPECT_EQ(Eval<std::string>("result.uid"), "4242");
  EXPECT_EQ(Eval<std::string>("result.subid"), "1");
  EXPECT_EQ(Eval<int>("#result.secret"), 16);
  EXPECT_NE(Eval<std::string>("result.servertimezone"), "");
}

TEST_F(NetBindingsTest, ExchangesByteStringsWithTheGameServer) {
  Net::DevGameServer game({}, nullptr);
  Run(R"(
    replies = {}
    net = CS.Net.NetManager(stateNoted)
    net:ConnectGameServer("127.0.0.1", )" +
      std::to_string(game.Port()) + R"(, function(up) note(up and "up" or "down") end,
                          function(data) replies[#replies + 1] = data; note("message " .. #data) end)
  )");
  // Requests need an open connection, so the test waits for the up event before it sends anything.
  ASSERT_TRUE(StepUntil("#events == 1"));
  EXPECT_EQ(Events(), "up");
  EXPECT_TRUE(Eval<bool>("net:IsNetConnected()"));

  // Zero bytes at the start, in the middle and at the end would expose any step that treats the
  // data as C text. The stream's 8 bytes are a zero, six letters and a zero, in a buffer of 256.
  Run(R"(
    local stream = CS.Net.ByteStream()
    stream:Write("\0stream\0", 0, 8)
    net:SendRequest(stream)
    net:SendRequest("\0\1string\0\255")
    net:SendRequest("")
    net:SendRequest(CS.Base.MemoryStream("\0memory"))
  )");
  // The server sends each request back, so four replies in the order sent show that both
  // directions keep content and order.
  ASSERT_TRUE(StepUntil("#replies == 4"));
  EXPECT_EQ(Eval<std::string>("replies[1]"), "\0stream\0"s) << "only the bytes written, not the whole buffer";
  EXPECT_EQ(Eval<std::string>("replies[2]"), "\0\1string\0\xff"s);
  // An empty request still makes a frame, and the callback gets an empty string rather than no
  // call.
  EXPECT_EQ(Eval<std::string>("replies[3]"), "");
  EXPECT_EQ(Eval<std::string>("replies[4]"), "\0memory"s) << "a memory stream's whole content";
  EXPECT_EQ(Eval<std::string>("type(replies[1])"), "string");

  // A message handed in by the scripts reaches the callback like a received one.
  Run("net:ProcessGameMsg('a\\0b'); net:ProcessGameMsg(CS.Base.MemoryStream('c\\0d'))");
  EXPECT_EQ(Eval<std::string>("replies[5]"), "a\0b"s);
  EXPECT_EQ(Eval<std::string>("replies[6]"), "c\0d"s);

  // The list is emptied and the connection closed in one chunk, and the events are read before any
  // frame is stepped.
  Run("events = {}; net:DisposeGameConnect()");
  EXPECT_EQ(Events(), "down") << "the close is reported at once, from the main thread";
  EXPECT_FALSE(Eval<bool>("net:IsNetConnected()"));
  // A second report waiting in the dispatcher would be delivered by these frames.
  for (int i = 0; i < 5; ++i) player.Step();
  EXPECT_EQ(Events(), "down") << "and only once";
}

TEST_F(NetBindingsTest, AStreamRequestLeavesWholeWhereverItsPositionIs) {
  LoopbackPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectScriptsTo(peer));
  // 300 bytes grow the stream to 512; the frame carries the 300 written, however far the
  // position was moved back or forth before sending.
  Run(R"(
    local stream = CS.Net.ByteStream()
    stream:Write(string.rep("\9", 300), 0, 300)
    grown = stream.Capcity
    net:SendRequest(stream)
    stream:Seek(0, CS.Net.ByteStream.SEEK_BEGIN)
    net:SendRequest(stream)
    stream:Seek(400, CS.Net.ByteStream.SEEK_BEGIN)
    net:SendRequest(stream)
    local given = CS.Net.ByteStream()
    given.buffer = "\1\2\3"
    net:SendRequest(given)
  )");
  // The capacity starts at 256 and doubles: 300 bytes do not fit, so it becomes 512.
  EXPECT_EQ(Eval<int>("grown"), 512);
  // The header of 300 is 0x01 0x2C, as 1 * 256 + 44 = 300.
  const Bytes frame = Concat({Bytes{0x01, 0x2C}, Filled(300, 9)});
  // Three frames of 2 + 300 bytes and one of 2 + 3 make 911. The last stream had its buffer
  // assigned and its position never moved, yet all three bytes are sent.
  EXPECT_EQ(peer.Read(3 * 302 + 5), Concat({frame, frame, frame, Bytes{0x00, 0x03, 1, 2, 3}}));
}

TEST_F(NetBindingsTest, ARequestTooLargeForAFrameIsAScriptError) {
  LoopbackPeer peer;
  ASSERT_NO_FATAL_FAILURE(ConnectScriptsTo(peer));
  // The length header has two bytes, so 65535 is the largest payload and 65536 is the first that
  // fails.
  EXPECT_NE(ErrorOf("net:SendRequest(string.rep('x', 65536))")
                .find("a request of 65536 bytes does not fit a frame (at most 65535 bytes)"),
            std::string::npos);
  // The size in the message is that of the bytes written, not of the capacity they made the stream
  // grow to.
  EXPECT_NE(ErrorOf("local s = CS.Net.ByteStream(); s:Write(string.rep('x', 70000), 0, 70000); "
                    "net:SendRequest(s)")
                .find("a request of 70000 bytes"),
            std::string::npos);
  Run("net:SendRequest(string.rep('y', 65535))");
  // Two header bytes and 65535 of payload. The stream of bytes must start with this frame: had
  // anything of the refused requests been sent, the third byte would not be 'y'.
  const Bytes got = peer.Read(65537);
  ASSERT_EQ(got.size(), 65537u) << "the largest request that fits still leaves";
  EXPECT_EQ(got[2], 'y');
}

TEST_F(NetBindingsTest, SendRequestRejectsWhatItCannotSend) {
  Run("net = CS.Net.NetManager(stateNoted)");
  EXPECT_NE(ErrorOf("net:SendRequest('ping')").find("no game connection; call ConnectGameServer first"),
            std::string::npos);
  // Lua would readily turn 42 into text, but the binding does not take a number for a string.
  EXPECT_NE(ErrorOf("net:SendRequest(42)").find("invalid arguments to Net.NetManager.SendRequest!"),
            std::string::npos);
  // An object of another bound class is refused too; streams are matched by their type, not just
  // as any object.
  EXPECT_NE(ErrorOf("net:SendRequest(CS.Net.LoginAuthReq())").find("invalid arguments"), std::string::npos);
}

TEST_F(NetBindingsTest, AManagerTheScriptsDropIsDisposed) {
  Net::DevGameServer game({}, nullptr);
  // The callbacks note "true" or "false" for the connection and "message" for data, so a late
  // reply and a late close would each leave their own trace.
  Run("net = CS.Net.NetManager(stateNoted); net:ConnectGameServer('127.0.0.1', " +
      std::to_string(game.Port()) + ", function(up) note(up) end, function(data) note('message') end)");
  ASSERT_TRUE(StepUntil("#events == 1"));
  // The request is sent just before the only reference goes, so the server's reply may arrive when
  // the manager is already gone. In Lua an object with a finalizer is released in a later cycle
  // than the one that runs it, hence two collections.
  Run("net:SendRequest('late'); net = nil; collectgarbage(); collectgarbage()");
  // Ten frames give anything still queued a chance to be delivered before the list is checked.
  for (int i = 0; i < 10; ++i) player.Step();
  EXPECT_EQ(Events(), "true") << "nothing reaches the scripts from a collected manager";
}

TEST_F(NetBindingsTest, ByteStreamMembers) {
  Run(R"(
    BS = CS.Net.ByteStream
    s = BS()
  )");
  // The three constants are joined as text, so "012" means 0, 1 and 2.
  EXPECT_EQ(Eval<std::string>("BS.SEEK_BEGIN .. BS.SEEK_CUR .. BS.SEEK_END"), "012");
  EXPECT_EQ(Eval<int>("BS.MAX_SIZE"), 16777216);
  // The buffer of a new stream has its full capacity, so both spellings of the property give 256
  // bytes although nothing was written.
  EXPECT_EQ(Eval<std::string>("s.Capcity .. ',' .. s.Position .. ',' .. #s.Buffer .. ',' .. #s.buffer"),
            "256,0,256,256");

  struct Case {
    const char* code;
    std::string result;
  };
  // Seeking 10 past the end of 256 gives 266 and doubles the capacity to 512. Writing 'ab\0c' from
  // offset 1 stores b, zero, c. Two bytes before the end, a Read of 10 returns the two that are
  // left. 3000000000 wraps to a signed 32-bit value: 3000000000 - 4294967296 = -1294967296. An
  // assigned buffer sets the capacity to its own size, 3. Length is the end of the furthest write,
  // here the byte at 100, so 101, and seeking back does not lower it.
  const Case cases[] = {
      {"s:Seek(10, BS.SEEK_END); return s.Position .. ',' .. s.Capcity", "266,512"},
      {"s:Write('ab\\0c', 1, 3); s:Seek(0, BS.SEEK_BEGIN); return s:Read(3)", "b\0c"s},
      {"s:WriteByte(255); s:Seek(-1, BS.SEEK_CUR); return s:ReadByte()", "255"},
      {"s:Seek(-2, BS.SEEK_END); return s:Read(10)", "\0\0"s},
      {"return s:Read(0) .. '|' .. s:Read(-3) .. '|' .. s.Position", "||0"},
      {"s:Seek(0, BS.SEEK_END); return #s:Read(2147483647)", "0"},
      {"s:Expand(1000); return s.Capcity", "1024"},
      {"s:Seek(3000000000, BS.SEEK_BEGIN); return s.Position", "-1294967296"},
      {"s.Buffer = 'xyz'; s:Seek(1, BS.SEEK_BEGIN); return s:Read(5) .. s.Capcity", "yz3"},
      {"s.buffer = '\\1\\2'; return s:ReadByte() + s:ReadByte()", "3"},
      {"s:Write('abc', 0, 3); s:Seek(100, BS.SEEK_BEGIN); s:WriteByte(1); s:Seek(0, BS.SEEK_BEGIN); "
       "return s.Length",
       "101"},
      {"s.Buffer = 'xyz'; return s.Length", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Run("s = BS()");
    // Wrapping the code in a function lets each case have several statements and its own return,
    // and tostring makes numbers and strings comparable. Every case gets a new stream, so their
    // order does not matter.
    EXPECT_EQ(lua.Run<std::string>("return tostring((function() " + std::string(c.code) + " end)())", "case"),
              c.result);
  }

  // The unchecked reads and writes: past the capacity is a script error, and the position moved.
  Run("s = BS(); s:Seek(0, BS.SEEK_END)");
  // The position is 256, one past the last byte. The failed read has still moved it to 257, so a
  // script that catches the error must seek before going on.
  EXPECT_NE(ErrorOf("s:ReadByte()").find("outside a buffer of 256 bytes"), std::string::npos);
  EXPECT_EQ(Eval<int>("s.Position"), 257);
  // Offset 2 and length 5 need 7 bytes, and the string has 3.
  EXPECT_NE(ErrorOf("s:Write('abc', 2, 5)"), "") << "fewer bytes than offset + length";
  // 255, taken in the cases above, is the largest value a byte holds.
  EXPECT_NE(ErrorOf("s:WriteByte(256)"), "");
}

}  // namespace
