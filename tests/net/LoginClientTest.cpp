// Net::LoginClient and its handshake against scripted login servers on 127.0.0.1: the states,
// line cutting, the result line in all its forms, refusals, time-outs and disposal.

#include "net/LoginClient.h"

#include <gtest/gtest.h>

#include <thread>

#include <asio/error.hpp>

#include "LoopbackPeer.h"
#include "common/Log.h"
#include "net/Crypt.h"
#include "support/LogCapture.h"
#include "support/LoopbackPorts.h"
#include "support/Switches.h"

namespace {

using namespace nettest;
using Net::Crypt;
using Net::LoginAuthReq;
using Net::LoginAuthResp;
using Net::LoginClient;
using Net::NetWorkState;

// Plays the server's side of the login handshake against a real LoginClient and compares what the
// client reports with the expected states and results. Login owns the client and turns its two
// callbacks into text lines, which the tests wait for or compare as a whole. ScriptedServer keeps
// the server's keys and takes the steps in their required order: challenge, exchange of public
// values, proof and token, result line. Tests of bad input leave that script at a chosen step and
// write their own lines. Connect blocks until the connection succeeds, fails or the wait runs out,
// so tests that must act during a lookup call it on a second thread.
const char* StateName(NetWorkState s) {
  static const char* names[] = {"Closed", "Connecting", "Connected", "Disconnected", "Timeout", "Error"};
  return names[static_cast<int>(s)];
}

std::string B64(const Bytes& b) {
  return Crypt::Base64Encode(b);
}
std::string B64(const std::string& s) {
  return Crypt::Base64Encode(Bytes(s.begin(), s.end()));
}

// The token of a default LoginAuthReq: seven fields, each in Base64 on its own, joined by '$'. The
// first is openId, the second auth and the last userData. An empty field leaves nothing between
// its separators, so the separators stay in place.
const std::string kDefaultToken = "MQ==$YQ==$dmFuZHJlbA==$Mw==$MQ==$dGNw$dGVzdA==";

// The client under test with everything it reports recorded.
struct Login {
  explicit Login(int32_t wait = LoginClient::kConnectWaitMSec)
      : client(std::make_shared<LoginClient>([this](NetWorkState s) { states.Add(StateName(s)); }, wait)) {}
  // Both callbacks capture this, so the client has to stop reporting before the recorders they
  // write to are destroyed.
  ~Login() { client->Dispose(); }

  void Connect(const std::string& host, uint16_t port, const LoginAuthReq& req = {}) {
    client->Connect(host, port, req, [this](int32_t code, LoginAuthResp r) {
      // A result is recorded as code|gate|port|uid|secret|subid|servertimezone. A refusal fills in
      // only the code, so 401 reads "401||0||||".
      results.Add(std::to_string(code) + "|" + r.gate + "|" + std::to_string(r.port) + "|" + r.uid + "|" +
                  r.secret + "|" + r.subid + "|" + r.servertimezone);
      // Runs inside the client's own callback, after the result is recorded, so a test can call
      // back into the client from there.
      if (onResult) onResult();
    });
  }

  std::function<void()> onResult;
  Lines states;
  Lines results;
  // Declared last, so the recorders exist before the client can report and outlive this reference
  // to it.
  std::shared_ptr<LoginClient> client;
};

// The server side of the handshake, step by step, on a test peer.
struct ScriptedServer {
  // Connect returns before the peer accepts. That works on one thread because the listening socket
  // completes the connection and queues it until Accept takes it.
  void Accept(Login& login) {
    login.Connect("127.0.0.1", peer.Port());
    ASSERT_TRUE(peer.Accept());
  }
  void SendChallenge() { peer.Write(B64(challenge) + "\n"); }
  // Reads the client's public value and answers with the server's.
  void ExchangeKeys() {
    const std::string line = peer.ReadLine();
    // Eight bytes make three Base64 groups of four characters, so 12. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_EQ(line.size(), 12u) << "Base64 of 8 bytes";
    // Both sides reach the same secret from their own key and the other's public value.
    // CheckProofAndToken needs it, so the key exchange has to come first.
    secret = Crypt::DHSecret(Crypt::Base64Decode(line), serverKey);
    peer.Write(B64(Crypt::DHExchange(serverKey)) + "\n");
  }
  // Expects two lines in this order: the HMAC of the challenge under the shared secret, then the
  // token encrypted with DES under the same secret.
  void CheckProofAndToken(const std::string& token = kDefaultToken) {
    EXPECT_EQ(peer.ReadLine(), B64(Crypt::HMAC64(challenge, secret))) << "the proof comes first";
    const Bytes plain = Crypt::DesDecode(secret, Crypt::Base64Decode(peer.ReadLine()));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), token);
  }
  void ToResult(Login& login) {
    Accept(login);
    SendChallenge();
    ExchangeKeys();
    CheckProofAndToken();
  }

  LoopbackPeer peer;
  Bytes challenge = Crypt::RandomKey();
  Bytes serverKey = Crypt::RandomKey();
  Bytes secret;
};

// What the client reports for a result line it cannot accept: its own error code and empty fields.
const std::string kFailed = std::to_string(Net::EventManager::kMalformedResult) + "||0||||";

const std::string kRecordedResult = "200 MTI3LjAuMC4xJDcwMDEkMSRkMzc2M2U1NDc2NjgwMjFlJDQyJDg=";

TEST(LoginClientTest, AWholeHandshake) {
  Login login;
  ScriptedServer server;
  server.ToResult(login);
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Connected"}));
  server.peer.Write(kRecordedResult + "\n");
  ASSERT_TRUE(login.results.WaitFor("200|127.0.0.1|7001|1|d3763e547668021e|42|8"));
  server.peer.Write(kRecordedResult + "\n");  // a line after the result is ignored
  // Gives a wrongly accepted second result time to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(login.results.All().size(), 1u);
  EXPECT_EQ(login.states.All().size(), 2u) << "the client does not wait for the server to close";
  server.peer.Close();
  ASSERT_TRUE(login.states.WaitFor("Disconnected"));
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Connected", "Disconnected"}));
}

TEST(LoginClientTest, TheTokenCarriesTheRequestFields) {
  Login login;
  ScriptedServer server;
  LoginAuthReq req;
  req.openId = "player-7";
  req.auth = "Ünïcode";
  req.userData = "";
  login.Connect("127.0.0.1", server.peer.Port(), req);
  ASSERT_TRUE(server.peer.Accept());
  server.SendChallenge();
  server.ExchangeKeys();
  server.CheckProofAndToken(B64("player-7") + "$" + B64("Ünïcode") + "$dmFuZHJlbA==$Mw==$MQ==$dGNw$");
  EXPECT_EQ(Net::EventManager::EncodeToken(LoginAuthReq{}), kDefaultToken);
}

TEST(LoginClientTest, LinesAreCutAtLineFeedsAndBadOnesIgnored) {
  Login login;
  ScriptedServer server;
  server.Accept(login);
  const std::string challenge = B64(server.challenge);
  // In one write: a line that is not Base64, a 7-byte value, a line far longer than the
  // 1024-byte accumulator, and the first half of the real challenge, whose end comes later
  // with a carriage return before its line feed.
  server.peer.Write("!!!\n" + B64(Bytes(7, 1)) + "\n" + std::string(10000, 'A') + "\n" +
                    challenge.substr(0, 5));
  EXPECT_TRUE(server.peer.ReadFor(100ms).empty()) << "nothing is answered yet";
  server.peer.Write(challenge.substr(5) + "\r\n");
  const std::string clientPublic = server.peer.ReadLine();
  ASSERT_EQ(clientPublic.size(), 12u);
  // Done by hand instead of through ExchangeKeys, which would send the valid public value at once
  // and leave no room for the bad ones before it.
  server.secret = Crypt::DHSecret(Crypt::Base64Decode(clientPublic), server.serverKey);
  // The key step ignores a value of the wrong length and a zero value too.
  server.peer.Write(B64(Bytes(9, 1)) + "\n" + B64(Bytes(8)) + "\n" +
                    B64(Crypt::DHExchange(server.serverKey)) + "\n");
  server.CheckProofAndToken();
  server.peer.Write("401 Unauthorized\n");
  EXPECT_TRUE(login.results.WaitFor("401||0||||"));
}

TEST(LoginClientTest, AStatusLineEndsTheHandshakeAtAnyStep) {
  struct Case {
    int step;  // 0: instead of the challenge, 1: instead of the server's value, 2: as the result
    std::string line;
    std::string result;
  };
  // Any code other than 200 ends the handshake with that code alone. Text after it is not
  // reported, even when it is Base64 as in the fourth case.
  const Case cases[] = {
      {0, "401 Unauthorized", "401||0||||"},
      {1, "406 Not Acceptable", "406||0||||"},
      {2, "403 Forbidden", "403||0||||"},
      {2, "401 bm90IGludGVycHJldGVk", "401||0||||"},
      // A success before the whole exchange proves nothing: no key, proof or token was sent.
      {0, "200 " + B64("127.0.0.1$7001$1$s$1$8"), kFailed},
      {1, "200 " + B64("127.0.0.1$7001$1$s$1$8"), kFailed},
  };
  for (const auto& c : cases) {
    Login login;
    ScriptedServer server;
    server.Accept(login);
    if (c.step >= 1) {
      server.SendChallenge();
      server.peer.ReadLine();
    }
    if (c.step == 2) {
      server.peer.Write(B64(Crypt::DHExchange(server.serverKey)) + "\n");
      // Takes the proof and the token off the connection, so that the silence check below sees
      // only what the client sends after the end.
      server.peer.ReadLine();
      server.peer.ReadLine();
    }
    server.peer.Write(c.line + "\n");
    ASSERT_TRUE(login.results.WaitFor(c.result)) << c.line;
    server.SendChallenge();  // nothing more is answered after the end
    EXPECT_TRUE(server.peer.ReadFor(100ms).empty()) << c.line;
    EXPECT_EQ(login.results.All().size(), 1u);
  }
}

// At the result step a line that cannot be read ends the login, while the earlier steps skip such
// a line and wait for the next. The cases cover a bad code, a missing or undecodable body, too few
// fields and a bad port. "70x1" shows that the whole port field must be a number, not just its
// start.
TEST(LoginClientTest, AResultThatCannotBeReadIsAFailure) {
  const std::string cases[] = {
      "abc",
      "20x " + B64("g$1$u$s$b$t"),
      "200",
      "200 !!!",
      "200 " + B64("g$7001$u$s$b"),
      "200 " + B64("g$port$u$s$b$t"),
      "200 " + B64("g$$u$s$b$t"),
      "200 " + B64("g$70x1$u$s$b$t"),
  };
  for (const auto& line : cases) {
    Login login;
    ScriptedServer server;
    server.ToResult(login);
    server.peer.Write(line + "\n");
    EXPECT_TRUE(login.results.WaitFor(kFailed)) << line;
  }
}

// The code is the first three characters and the body starts after one more, whatever that
// character is. Fields beyond the sixth are dropped.
TEST(LoginClientTest, ASuccessReadsSixFieldsAfterAnySeparator) {
  struct Case {
    std::string line;
    std::string result;
  };
  const Case cases[] = {
      {"200 " + B64("gate$7001$uid$secret$sub$8$more"), "200|gate|7001|uid|secret|sub|8"},
      {"200:" + B64("g$1$u$s$b$t"), "200|g|1|u|s|b|t"},
  };
  for (const auto& c : cases) {
    Login login;
    ScriptedServer server;
    server.ToResult(login);
    server.peer.Write(c.line + "\n");
    EXPECT_TRUE(login.results.WaitFor(c.result)) << c.line;
  }
}

TEST(LoginClientTest, AChallengeThatStartsWithThreeDigitsIsAChallenge) {
  // A status line has a blank after its code; Base64 never has one.
  const std::string line = "1234567890A=";
  Login login;
  ScriptedServer server;
  // The script has to hold the same eight bytes, because the expected proof is computed from this
  // member.
  server.challenge = Crypt::Base64Decode(line);
  ASSERT_EQ(server.challenge.size(), 8u);
  server.Accept(login);
  server.peer.Write(line + "\n");
  server.ExchangeKeys();
  server.CheckProofAndToken();
  server.peer.Write(kRecordedResult + "\n");
  EXPECT_TRUE(login.results.WaitFor("200|127.0.0.1|7001|1|d3763e547668021e|42|8"));
}

TEST(LoginClientTest, ALineBeyond64KiBDisconnects) {
  Login login;
  ScriptedServer server;
  server.Accept(login);
  // 70000 characters without a line feed exceed 65536, so the client gives up on the line instead
  // of buffering on.
  server.peer.Write(std::string(70000, 'A'));
  ASSERT_TRUE(login.states.WaitFor("Disconnected"));
  EXPECT_TRUE(server.peer.WaitClosed());
  EXPECT_TRUE(login.results.All().empty());
}

TEST(LoginClientTest, ARefusedConnectionIsAnErrorAtOnce) {
  const testsupport::RefusingPort refusing;
  // With a wait of 60 s, returning within 30 s can only mean that the refusal itself ended
  // Connect.
  Login login(60000);
  const auto start = std::chrono::steady_clock::now();
  login.Connect("127.0.0.1", refusing.Port());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the failure ends the wait";
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Error"}));
}

TEST(LoginClientTest, ANameThatDoesNotResolveIsAnError) {
  HeldLookups lookups;
  Login login(60000);
  // Connect blocks until the lookup ends, so it needs its own thread while this one decides the
  // outcome.
  std::jthread connecting([&] { login.Connect("no-such-host.invalid", 7000); });
  // Fail throws when no lookup is waiting, so the request must have arrived first.
  ASSERT_TRUE(lookups.WaitAsked(1));
  lookups.Fail(asio::error::host_not_found);
  connecting.join();
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Error"}));
}

TEST(LoginClientTest, ASlowLookupCountsAgainstTheWaitAndALateAnswerStillConnects) {
  HeldLookups lookups;
  LoopbackPeer peer;
  Login login(300);
  // The lookup is held, so the 300 ms run out and Connect returns on this thread with a Timeout.
  // The attempt itself goes on, and answering the lookup later completes it.
  login.Connect("login.test", peer.Port());
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Timeout"}));
  lookups.Answer();
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(login.states.WaitFor("Connected"));
  EXPECT_EQ(lookups.Asked(), std::vector<std::string>{"login.test"});
}

TEST(LoginClientTest, DisposeDoesNotWaitForALookup) {
  HeldLookups lookups;
  Login login(60000);
  std::jthread connecting([&] { login.Connect("login.test", 7000); });
  ASSERT_TRUE(lookups.WaitAsked(1));
  // The lookup is never answered: a Dispose that waited for it would never return.
  login.client->Dispose();
  connecting.join();
  // Cancelling is only counted and the lookup stays in the queue, which is why it can still be
  // answered on the next line.
  EXPECT_EQ(lookups.Cancelled(), 1u);
  lookups.Answer();  // a late answer reaches nothing
  EXPECT_EQ(login.states.All(), std::vector<std::string>{"Connecting"});
}

TEST(LoginClientTest, NoAnswerWithinTheWaitIsATimeoutAndALateConnectionStillCounts) {
  testsupport::FullListener listener;
  Login login(300);
  login.Connect("127.0.0.1", listener.Port());
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Timeout"}));
  listener.AcceptOne();  // room again: the client's retried request gets through
  // The system repeats a connection request after growing pauses of its own, so this wait is
  // longer than the default 5 s.
  ASSERT_TRUE(login.states.WaitFor("Connected", 10s));
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Timeout", "Connected"}));
}

TEST(LoginClientTest, ASecondConnectWhileConnectedIsRefused) {
  testsupport::LogCapture engineLog;
  {
    const testsupport::SwitchesOn debug{&GM::Log::isLogDebug};
    Login login;
    ScriptedServer server;
    server.Accept(login);
    login.Connect("127.0.0.1", server.peer.Port());
    // The refused call reports no state: there is no second Connecting and the first connection
    // stays up.
    EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Connected"}));
  }
  EXPECT_EQ(engineLog.Count("LoginClient has connect action"), 1u);
}

TEST(LoginClientTest, DisposeEndsTheConnectionWithoutReports) {
  Login login;
  ScriptedServer server;
  server.Accept(login);
  server.SendChallenge();
  ASSERT_EQ(server.peer.ReadLine().size(), 12u);
  login.client->Dispose();
  EXPECT_TRUE(server.peer.WaitClosed());
  EXPECT_EQ(login.states.All(), (std::vector<std::string>{"Connecting", "Connected"})) << "no Disconnected";
  // Disposing again must do no harm; Login's destructor does it once more.
  login.client->Dispose();
}

TEST(LoginClientTest, TheLoginCallbackMayDisposeTheClient) {
  Login login;
  // Set before the connection starts, so the callback cannot run before it is in place. Dispose is
  // then called from within the client's callback and must not wait for that callback to end.
  login.onResult = [&] { login.client->Dispose(); };
  ScriptedServer server;
  server.ToResult(login);
  server.peer.Write("403 Forbidden\n");
  ASSERT_TRUE(login.results.WaitFor("403||0||||"));
  // The result is recorded before onResult runs, so WaitFor may return first. The closed
  // connection is what shows that Dispose took effect.
  EXPECT_TRUE(server.peer.WaitClosed());
  EXPECT_EQ(login.states.All().size(), 2u);
}

}  // namespace
