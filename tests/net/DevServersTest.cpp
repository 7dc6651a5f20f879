// The development servers, in process and as `velmora serve` processes: whole handshakes with
// the login client, refused steps with a hand-driven client, and the game server's echo.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "LoopbackPeer.h"
#include "common/Log.h"
#include "net/Crypt.h"
#include "net/DevGameServer.h"
#include "net/DevLoginServer.h"
#include "net/EventManager.h"
#include "net/LoginClient.h"
#include "net/TcpClientSocket.h"
#include "support/LogCapture.h"
#include "support/Switches.h"
#include "support/VelmoraProcess.h"

namespace {

using namespace nettest;
using Net::Crypt;

std::string B64(const Bytes& b) {
  return Crypt::Base64Encode(b);
}

// The code stays -1 when no callback arrives, so a login that never finishes cannot be mistaken
// for a 200 or a 401.
struct LoginResult {
  int32_t code = -1;
  Net::LoginAuthResp resp;
};

// Logs in with a fresh client and waits for the result.
LoginResult LogIn(uint16_t port, const Net::LoginAuthReq& req = {}) {
  // The callback writes to these two locals by reference, so they are declared before the client
  // and must outlive it.
  LoginResult result;
  Lines done;
  auto client = std::make_shared<Net::LoginClient>(nullptr);
  client->Connect("127.0.0.1", port, req, [&](int32_t code, Net::LoginAuthResp resp) {
    // The result is stored before "done" is added, so whoever sees that line finds the result
    // filled in. Reversing the two would let LogIn return too early.
    result = {code, std::move(resp)};
    done.Add("done");
  });
  // A fatal assertion cannot be used in a function that returns a value. With this one a timeout
  // is reported, the client is still disposed of, and the caller gets code -1.
  EXPECT_TRUE(done.WaitFor("done"));
  client->Dispose();
  return result;
}

// Drives the client side by hand up to the proof; returns the secret.
Bytes HandshakeToProof(LineClient& client) {
  // The server speaks first, so the challenge must be read before anything is sent. Then come the
  // client's public value, the server's public value and the proof. The returned secret is the DES
  // key for the token, which is the next line the server expects.
  const Bytes challenge = Crypt::Base64Decode(client.ReadLine());
  const Bytes key = Crypt::RandomKey();
  client.WriteLine(B64(Crypt::DHExchange(key)));
  const Bytes secret = Crypt::DHSecret(Crypt::Base64Decode(client.ReadLine()), key);
  client.WriteLine(B64(Crypt::HMAC64(challenge, secret)));
  return secret;
}

struct LoginServer {
  LoginServer()
      : server({.gateHost = "10.1.2.3", .gatePort = 7100}, [this](const std::string& l) { log.Add(l); }) {}
  // Members are built in this order and destroyed in reverse. The server's callback writes to log,
  // so log has to be declared first to exist for as long as the server does.
  Lines log;
  Net::DevLoginServer server;
};

TEST(DevLoginServerTest, AWholeHandshakeNamesTheGate) {
  testsupport::LogCapture engineLog;
  // The engine's log levels are switched on so that the search for leaked secrets below has real
  // lines to look through. With logging off it could pass on silence.
  const testsupport::SwitchesOn logs{&GM::Log::isLogInfo, &GM::Log::isLogDebug, &GM::Log::isLogWarning,
                                     &GM::Log::isLogError};
  LoginServer login;
  Net::LoginAuthReq req;
  req.openId = "player-42";
  // The first login sends its own user name and the second uses the default request. Both reach
  // the same server, which numbers them 1 and 2 in subid.
  const LoginResult first = LogIn(login.server.Port(), req);
  const LoginResult second = LogIn(login.server.Port());

  EXPECT_EQ(first.code, 200);
  EXPECT_EQ(first.resp.gate, "10.1.2.3");
  EXPECT_EQ(first.resp.port, 7100);
  EXPECT_EQ(first.resp.uid, "player-42");
  EXPECT_EQ(first.resp.secret.size(), 16u) << "the shared secret in hex";
  EXPECT_EQ(first.resp.subid, "1");
  EXPECT_FALSE(first.resp.servertimezone.empty());
  EXPECT_EQ(second.resp.subid, "2");
  // Each login makes fresh keys, so two sessions on one server must not share a secret.
  EXPECT_NE(first.resp.secret, second.resp.secret);

  const auto lines = login.log.All();
  EXPECT_EQ(login.log.Count("[login #1] token accepted, answered 200 with gate 10.1.2.3:7100"), 1u);
  // Nothing secret reaches any log: not the secret, not the token or its fields.
  auto all = lines;
  const auto engineLines = engineLog.Lines();
  all.insert(all.end(), engineLines.begin(), engineLines.end());
  for (const auto& line : all) {
    // The token is searched for as a whole, and its user name both plain and in Base64. The six
    // letters of "player" fill two Base64 groups without padding, so their encoding is also the
    // start of the encoding of "player-42" and would be found inside it.
    for (const std::string& secret :
         {first.resp.secret, second.resp.secret, std::string("player-42"),
          Net::EventManager::EncodeToken(req), B64({'p', 'l', 'a', 'y', 'e', 'r'})})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

TEST(DevLoginServerTest, RefusedStepsAreAnsweredAtOnceAndTheConnectionStaysOpen) {
  LoginServer login;
  struct Case {
    const char* what;
    std::function<void(LineClient&)> run;
  };
  // Each row stops right after sending the bad line, so the next line the loop reads must be the
  // refusal. The early steps are valid, which places the fault in exactly the step the row names.
  const Case cases[] = {
      {"a wrong proof",
       [](LineClient& c) {
         c.ReadLine();
         const Bytes key = Crypt::RandomKey();
         c.WriteLine(B64(Crypt::DHExchange(key)));
         c.ReadLine();
         // These bytes have the right size and are valid Base64, so the refusal comes from
         // comparing the proof and not from parsing it.
         c.WriteLine(B64(Bytes(8, 0x11)));
       }},
      {"a client value of 7 bytes",
       [](LineClient& c) {
         c.ReadLine();
         c.WriteLine(B64(Bytes(7, 1)));
       }},
      {"a line ending in a carriage return",
       [](LineClient& c) {
         c.ReadLine();
         // Base64Decode skips a carriage return as white space, so this refusal cannot come from
         // decoding. The server has to be strict about the line itself.
         c.WriteLine(B64(Crypt::DHExchange(Crypt::RandomKey())) + "\r");
       }},
      {"a token under another key",
       [](LineClient& c) {
         HandshakeToProof(c);
         c.WriteLine(B64(Crypt::DesEncode(Crypt::RandomKey(), Bytes{'M', 'Q', '=', '='})));
       }},
      {"a token whose fields are not Base64",
       [](LineClient& c) {
         // This token is encrypted with the right secret and its padding is correct. The failure
         // appears later, when the second field "!!" is decoded.
         const Bytes secret = HandshakeToProof(c);
         const std::string token = "MQ==$!!$dmFuZHJlbA==$Mw==$MQ==$dGNw$dGVzdA==";
         c.WriteLine(B64(Crypt::DesEncode(secret, Bytes(token.begin(), token.end()))));
       }},
      {"a token of six fields",
       [](LineClient& c) {
         const Bytes secret = HandshakeToProof(c);
         // All six fields are good Base64, so it is their number that is refused. A full token has
         // a seventh field, as in the row above.
         const std::string token = "MQ==$YQ==$dmFuZHJlbA==$Mw==$MQ==$dGNw";
         c.WriteLine(B64(Crypt::DesEncode(secret, Bytes(token.begin(), token.end()))));
       }},
  };
  for (const auto& c : cases) {
    // A new connection per row gives each one a fresh handshake and the next connection number.
    LineClient client(login.server.Port());
    c.run(client);
    EXPECT_EQ(client.ReadLine(), "401 Unauthorized") << c.what;
    EXPECT_FALSE(client.WaitClosed(100ms)) << c.what << ": the server keeps the connection";
  }
  // The numbers follow the order of the table: the wrong proof is row 1, the foreign key row 4 and
  // the bad fields row 5. Inserting or moving a row changes them.
  EXPECT_EQ(login.log.Count("[login #1] proof rejected, answered 401"), 1u);
  EXPECT_EQ(login.log.Count("[login #4] token does not decrypt, answered 401"), 1u);
  EXPECT_EQ(login.log.Count("[login #5] token decrypts but its fields are not Base64, answered 401"), 1u);
}

// An accounts file with user 1001 (password "pw", salt "x7") and user 7 (password "", salt ""),
// the hashes as `printf %s x7pw | sha256sum` prints them.
std::string WriteAccounts(const std::filesystem::path& path) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is handed to a reader.
  std::ofstream(path)
      << R"({"1001": {"salt": "x7", "sha256": "3d31887283d26d46590fc26521353041e88363140c17b1323f41249371ae4d8b"},
                            "7": {"salt": "", "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}})";
  return path.string();
}

TEST(DevLoginServerTest, WithAccountsOnlyTheirPasswordsLogIn) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "velmora-accounts.json";
  Lines log;
  Net::DevLoginServer server(
      {}, [&](const std::string& l) { log.Add(l); }, Net::DevLoginServer::LoadAccounts(WriteAccounts(file)));
  // The accounts were loaded while the server was being constructed, so the logins below also show
  // that the file is not needed afterwards.
  std::filesystem::remove(file);
  struct Case {
    std::string user, password;
    int32_t code;
    std::string logged;
  };
  // The rows separate a wrong password from an unknown user in the log, although the client gets
  // 401 for both. An empty password is accepted for user 7, whose hash was made from one, and
  // refused for user 1001.
  const Case cases[] = {
      {"1001", "pw", 200, "token accepted, answered 200 with gate 127.0.0.1:7001"},
      {"7", "", 200, "token accepted, answered 200 with gate 127.0.0.1:7001"},
      {"1001", "pW", 401, "wrong password for '1001', answered 401"},
      {"1001", "", 401, "wrong password for '1001', answered 401"},
      {"1002", "pw", 401, "no account '1002', answered 401"},
  };
  int number = 0;
  for (const auto& c : cases) {
    Net::LoginAuthReq req;
    req.openId = c.user;
    req.auth = c.password;
    EXPECT_EQ(LogIn(server.Port(), req).code, c.code) << c.user << "/" << c.password;
    // The counter goes up once per login and so matches the server's connection number. The wait
    // is needed because the client may have its answer before the log line has been added.
    EXPECT_TRUE(log.WaitFor("[login #" + std::to_string(++number) + "] " + c.logged, 5s)) << c.user;
  }
  // No user name or fixed message contains "pw", so a match would mean that a password was logged.
  for (const auto& line : log.All()) EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

TEST(DevLoginServerTest, AnAccountsFileThatCannotBeUsedIsNamedWithTheReason) {
  const auto file = std::filesystem::path(::testing::TempDir()) / "velmora-bad-accounts.json";
  struct Case {
    std::string text;  // empty: no file at all
    std::string error;
  };
  // The text "{" is one byte long and the error names byte 2, so positions count from 1 and this
  // one is the end of the input. A user that is plain text instead of an object is reported as
  // having no salt, and a missing salt is reported before a bad hash.
  const Case cases[] = {
      {"", "cannot read the accounts file " + file.string() + ": No such file or directory"},
      {"{", "the accounts file " + file.string() + " is not JSON (at byte 2)"},
      {"[]", "the accounts file " + file.string() + " must be an object of users"},
      {R"({"u": {"sha256": "00"}})", "gives user 'u' no \"salt\" text"},
      {R"({"u": "pw"})", "gives user 'u' no \"salt\" text"},
      {R"({"u": {"salt": "s", "sha256": "ABC"}})",
       "gives user 'u' a \"sha256\" that is not 64 lower-case hex digits"},
  };
  for (const auto& c : cases) {
    // Removing the file first makes the row with empty text a test of a missing file, not of
    // leftovers from an earlier run.
    std::filesystem::remove(file);
    if (!c.text.empty()) std::ofstream(file) << c.text;
    try {
      Net::DevLoginServer::LoadAccounts(file.string());
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const std::runtime_error& e) {
      // The message is searched for the expected part, because the last three rows leave out the
      // text in front of it.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  std::filesystem::remove(file);
}

TEST(DevServersTest, StoppingDoesNotWaitForIdleConnections) {
  Net::DevGameServer game({}, nullptr);
  LoginServer login;
  LineClient idleLogin(login.server.Port());
  LineClient idleGame(game.Port());
  // Reading the challenge proves that the server has taken up this connection, so Stop really
  // meets an open one.
  ASSERT_FALSE(idleLogin.ReadLine().empty()) << "the login connection is up";
  // Neither client sends anything or hangs up. If stopping waited for them to finish, the test
  // would hang here.
  login.server.Stop();
  game.Stop();
  EXPECT_TRUE(idleLogin.WaitClosed(5s)) << "stopping closed the idle login connection";
  EXPECT_TRUE(idleGame.WaitClosed(5s)) << "stopping closed the idle game connection";
}

TEST(DevLoginServerTest, AConnectionMayNotSendMoreThan8KiB) {
  LoginServer login;
  LineClient client(login.server.Port());
  // The lines sent next are 511 characters long, which is no valid Base64 length, yet a refused
  // step leaves the connection open. What closes it later is therefore the byte count and not the
  // bad content.
  client.ReadLine();
  for (int i = 0; i < 16; ++i)
    client.WriteLine(std::string(511, 'A'));  // 16 lines of 512 bytes: exactly 8 KiB
  // The limit includes the newlines: 16 * 512 = 8192 bytes is still allowed. The next line adds
  // two bytes and goes over it.
  EXPECT_FALSE(client.WaitClosed(100ms));
  client.WriteLine("A");
  EXPECT_TRUE(client.WaitClosed(5s));
  EXPECT_TRUE(login.log.WaitFor("[login #1] input limit reached, connection closed"));
}

TEST(DevLoginServerTest, AGoodHandshakeByHandGetsTheResultLine) {
  LoginServer login;
  LineClient client(login.server.Port());
  const Bytes secret = HandshakeToProof(client);
  const std::string token = Net::EventManager::EncodeToken({});
  client.WriteLine(B64(Crypt::DesEncode(secret, Bytes(token.begin(), token.end()))));
  const std::string line = client.ReadLine();
  // This has to be a fatal assertion: on a line shorter than four characters the substr(4) below
  // would throw.
  ASSERT_EQ(line.substr(0, 4), "200 ");
  const Bytes text = Crypt::Base64Decode(line.substr(4));
  // The fields come in the order of the recorded answer in CryptTest: host, port, a 1, the secret
  // in hex, another 1 and a whole number that may be negative. The secret must be the one this
  // client worked out for itself.
  EXPECT_TRUE(std::regex_match(
      std::string(text.begin(), text.end()),
      std::regex("10\\.1\\.2\\.3\\$7100\\$1\\$" + Crypt::HexEncode(secret) + "\\$1\\$-?\\d+")));
  EXPECT_FALSE(client.WaitClosed(100ms));
}

TEST(DevGameServerTest, EchoesEveryFrameInOrder) {
  Lines log;
  Net::DevGameServer game({}, [&](const std::string& l) { log.Add(l); });
  Net::TcpClientSocket socket(std::nullopt, 2, true, 10, 5);
  std::mutex mutex;
  std::vector<Bytes> received;
  socket.Register(
      nullptr, nullptr,
      [&](Net::TcpClientSocket*, Net::Payload data, int32_t) {
        std::lock_guard lock(mutex);
        received.push_back(data.ToVector());
      },
      nullptr);
  socket.Connect("127.0.0.1", game.Port());
  // The state is checked straight after Connect with no wait, so the test relies on the connection
  // being up when Connect returns.
  ASSERT_TRUE(socket.Connected());
  // The sizes are chosen for their edges: an empty frame, one longer than a single byte can count,
  // and 65535 bytes, the most a 16-bit length can express. The short frame at the end shows that
  // the stream is still in step after the large one.
  const std::vector<Bytes> sent = {{}, Filled(300, 3), Filled(65535, 4), {1, 2, 3}};
  for (const auto& payload : sent) socket.Send(payload, static_cast<int32_t>(payload.size()));
  // Received frames queue up until Dispatch hands them to the callback. Waiting for all four first
  // lets one Dispatch(10) deliver them together; an earlier call could leave a partial list to
  // compare.
  ASSERT_TRUE(WaitUntil([&] { return socket.PendingMessages() == sent.size(); }));
  socket.Dispatch(10);
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(log.WaitFor("[game #1] frame of 65535 bytes echoed"));
  socket.Disconnect();
  EXPECT_TRUE(log.WaitFor("[game #1] closed by the client"));
}

// The port of the "... listening on 127.0.0.1:PORT" line a server prints first; 0 without one.
uint16_t ListeningPort(e2e::ServeProcess& server) {
  // Capture group 1 holds the port. When it is empty the function returns 0, which the callers
  // refuse with ASSERT_NE, and std::stoi is not called on empty text, where it would throw.
  const std::string port = server.Announced("listening on 127\\.0\\.0\\.1:(\\d+)")[1];
  return port.empty() ? 0 : static_cast<uint16_t>(std::stoi(port));
}

TEST(ServeCommandsTest, HandshakesAgainstAServeLoginProcess) {
  ASSERT_TRUE(std::filesystem::exists(VELMORA_BINARY));
  // Port 0 lets the system pick a free port, so the tests do not depend on a fixed one. The real
  // number is then read from the line the process prints.
  e2e::ServeProcess process({"login", "--port", "0", "--gate", "127.0.0.1:7321"});
  const uint16_t port = ListeningPort(process);
  ASSERT_NE(port, 0);
  const LoginResult result = LogIn(port);
  EXPECT_EQ(result.code, 200);
  EXPECT_EQ(result.resp.gate, "127.0.0.1");
  EXPECT_EQ(result.resp.port, 7321);
  EXPECT_EQ(result.resp.uid, "1");
  {
    // The inner scope closes this second connection before the process is asked for its output and
    // stopped.
    LineClient wrong(port);
    wrong.ReadLine();
    wrong.WriteLine(B64(Crypt::DHExchange(Crypt::RandomKey())));
    wrong.ReadLine();
    wrong.WriteLine(B64(Bytes(8, 0x22)));
    EXPECT_EQ(wrong.ReadLine(), "401 Unauthorized");
  }
  // Reading up to the second client's refusal also collects the earlier line about the first
  // login, so both can be looked up in one list.
  const auto lines = process.ReadLinesUntil("proof rejected");
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("[login #1] token accepted, answered 200 with gate 127.0.0.1:7321"));
  EXPECT_TRUE(has("[login #2] proof rejected, answered 401"));
  // An interrupt is the normal way to end the command, so it must exit with status 0 and not die
  // from the signal.
  EXPECT_EQ(process.Stop(SIGINT).exit, 0);
}

TEST(ServeCommandsTest, ServeLoginChecksPasswordsAgainstAnAccountsFile) {
  ASSERT_TRUE(std::filesystem::exists(VELMORA_BINARY));
  const auto file = std::filesystem::path(::testing::TempDir()) / "velmora-serve-accounts.json";
  // The accounts file is written while the arguments are built, so it exists before the process
  // starts. It is removed after the process has stopped.
  e2e::ServeProcess process({"login", "--port", "0", "--accounts", WriteAccounts(file)});
  const uint16_t port = ListeningPort(process);
  ASSERT_NE(port, 0);
  Net::LoginAuthReq req;
  req.openId = "1001";
  req.auth = "pw";
  EXPECT_EQ(LogIn(port, req).code, 200);
  req.auth = "wrong";
  EXPECT_EQ(LogIn(port, req).code, 401);
  // Reading ends with the line that matched, so back() is the refusal. It carries number 2 because
  // the successful login came first.
  EXPECT_EQ(process.ReadLinesUntil("wrong password").back(),
            "[login #2] wrong password for '1001', answered 401");
  EXPECT_EQ(process.Stop(SIGINT).exit, 0);
  std::filesystem::remove(file);
}

TEST(ServeCommandsTest, EchoesThroughAServeGameProcess) {
  ASSERT_TRUE(std::filesystem::exists(VELMORA_BINARY));
  e2e::ServeProcess process({"game", "--port", "0"});
  const uint16_t port = ListeningPort(process);
  ASSERT_NE(port, 0);
  Net::TcpClientSocket socket(std::nullopt, 2, true, 10, 5);
  Bytes echoed;
  socket.Register(
      nullptr, nullptr, [&](Net::TcpClientSocket*, Net::Payload data, int32_t) { echoed = data.ToVector(); },
      nullptr);
  socket.Connect("127.0.0.1", port);
  ASSERT_TRUE(socket.Connected());
  // The second argument is 0 here, and all four bytes are still expected back.
  socket.Send(Bytes{'p', 'i', 'n', 'g'}, 0);
  ASSERT_TRUE(WaitUntil([&] { return socket.PendingMessages() == 1; }));
  socket.Dispatch(1);
  EXPECT_EQ(echoed, (Bytes{'p', 'i', 'n', 'g'}));
  EXPECT_EQ(process.Stop(SIGINT).exit, 0);
}

}  // namespace
