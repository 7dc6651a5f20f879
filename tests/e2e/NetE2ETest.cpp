// The example game's network session through `velmora run`: against development login and
// game servers started as processes of their own, against the servers the runner embeds when
// none is named, and against a login server that refuses.

#include <signal.h>

#include <chrono>
#include <regex>

#include "support/LoopbackPorts.h"
#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const fs::path kExample = VELMORA_EXAMPLE_GAME;

// What the scripts print for a login and a ping round trip, in the order they happen.
std::vector<std::string> SessionLines(const std::string& loginAddress, const std::string& gateAddress) {
  return {"[railway] network: logging in at " + loginAddress + "\n", "[railway] network state Connecting\n",
          "[railway] network state Connected\n", "[railway] logged in: gate " + gateAddress,
          ", uid 1001, subid 1, time zone ", "[railway] game server connected\n",
          // The ping carries the frame number, whose encoded size depends on how far the run got.
          "[railway] ping sent: ", "[railway] ping echoed: REQUEST ping, time ", " bytes\n",
          "[railway] game connection closed\n", "[railway] network: session done\n",
          "[railway] saving\n[railway] quit\n"};
}

// The login secret is 16 hexadecimal digits; nothing the scripts print may carry it.
bool ShowsASecret(const std::string& output) {
  static const std::regex secret("[0-9a-fA-F]{16}");
  // The device identifier is a digest, and the activation report logs it by design.
  static const std::regex deviceId("[0-9a-f]{64}");
  return std::regex_search(std::regex_replace(output, deviceId, "<device id>"), secret);
}

class NetE2ETest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"run", kExample.string(), "--data", (scratch / "data").string()});
    return RunVelmora(args);
  }

  Scratch scratch;
};

TEST_F(NetE2ETest, LogsInAndPingsThroughServersOfTheirOwn) {
  const std::string listening = "listening on ([0-9.]+:[0-9]+)";
  ServeProcess game({"game", "--port", "0"});
  const std::string gameAddress = game.Announced(listening)[1];
  ASSERT_FALSE(gameAddress.empty());
  ServeProcess login({"login", "--port", "0", "--gate", gameAddress});
  const std::string loginAddress = login.Announced(listening)[1];
  ASSERT_FALSE(loginAddress.empty());

  const Outcome run = Run({"--set", "loginServer=" + loginAddress, "--log", "i,w,e"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(run.out, SessionLines(loginAddress, gameAddress)));
  EXPECT_EQ(run.err.find("login server at"), std::string::npos) << "no embedded servers when one is named";
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;
  EXPECT_FALSE(ShowsASecret(run.out)) << run.out;

  EXPECT_TRUE(InOrder(login.Stop().out, {"challenge sent", "key exchange answered", "proof accepted",
                                         "token accepted, answered 200 with gate " + gameAddress}));
  EXPECT_TRUE(
      InOrder(game.Stop().out, {"connected from 127.0.0.1:", "bytes echoed", "closed by the client"}));
}

// The accounts file as the commands page writes it: user 1001, salt x7, the SHA-256 of
// "x7secret". The example logs in with that password; a file that keeps another refuses it.
TEST_F(NetE2ETest, TheDocumentedAccountsFileLetsTheExampleIn) {
  struct Case {
    std::string sha256;
    bool loggedIn;
  };
  const Case cases[] = {{"59d9391402a990cf464d33a1edf055edd644d0f3b7751b3d6e2f61479aa78ab2", true},
                        {"1a7bc8fffc72fcd1a01449c8f8f57a426f4b11cadd26903b505b03d86fb6ecc2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sha256);
    WriteFile(scratch / "accounts.json", "{\"1001\": {\"salt\": \"x7\", \"sha256\": \"" + c.sha256 + "\"}}");
    const std::string listening = "listening on ([0-9.]+:[0-9]+)";
    ServeProcess game({"game", "--port", "0"});
    const std::string gameAddress = game.Announced(listening)[1];
    ServeProcess login(
        {"login", "--port", "0", "--gate", gameAddress, "--accounts", (scratch / "accounts.json").string()});
    const std::string loginAddress = login.Announced(listening)[1];
    ASSERT_FALSE(loginAddress.empty());
    const Outcome run = Run({"--set", "loginServer=" + loginAddress});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.find("[railway] logged in: gate " + gameAddress + ", uid 1001") != std::string::npos,
              c.loggedIn)
        << run.out;
    EXPECT_EQ(login.Stop().out.find("401") == std::string::npos, c.loggedIn);
  }
}

TEST_F(NetE2ETest, WithNoServerNamedTheRunnerEmbedsThem) {
  const Outcome run = Run({"--log", "i,w,e"});
  EXPECT_EQ(run.exit, 0) << run.err;
  static const std::regex embedded("login server at ([0-9.]+:[0-9]+), game server at ([0-9.]+:[0-9]+)");
  std::smatch servers;
  ASSERT_TRUE(std::regex_search(run.err, servers, embedded)) << run.err;
  EXPECT_TRUE(InOrder(run.out, SessionLines(servers[1], servers[2])));
  EXPECT_TRUE(InOrder(run.err, {"token accepted, answered 200", "bytes echoed"}));
  EXPECT_FALSE(ShowsASecret(run.out + run.err));
}

TEST_F(NetE2ETest, ALoginServerThatCannotBeReachedEndsTheSessionAndTheGameGoesOn) {
  const testsupport::RefusingPort refusing;
  const std::string address = "127.0.0.1:" + std::to_string(refusing.Port());
  const Outcome run = Run({"--set", "loginServer=" + address});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(
      run.out, {"[railway] network: logging in at " + address + "\n", "[railway] network state Connecting\n",
                "[railway] network state Error\n", "[railway] network: the login server cannot be reached\n",
                "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(run.out.find("logged in"), std::string::npos);

  // An address that cannot work is refused before the game starts.
  const Outcome malformed = Run({"--set", "loginServer=nowhere"});
  EXPECT_EQ(malformed.exit, 2);
  EXPECT_NE(malformed.err.find("--set loginServer expects HOST:PORT, not 'nowhere'"), std::string::npos)
      << malformed.err;
  EXPECT_EQ(malformed.out, "");
}

}  // namespace
}  // namespace e2e
