// The example game's network session through `velmora run`: against development login and
// game servers started as processes of their own, against the servers the runner embeds when
// none is named, and against a login server that refuses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <regex>
#include <thread>

#include "VelmoraProcess.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const fs::path kExample = VELMORA_EXAMPLE_GAME;

// A `velmora serve ...` process with its output in a file of the scratch folder, stopped with
// SIGTERM when the object goes.
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& args, const Scratch& scratch, const std::string& name)
      : outPath_(scratch / (name + ".stdout")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words{VELMORA_BINARY, "serve"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, VELMORA_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << VELMORA_BINARY << ": " << std::strerror(spawned);
      pid_ = 0;
    }
  }
  ~ServeProcess() { Stop(); }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // HOST:PORT from the "... listening on HOST:PORT" line, or "" when none came in time.
  std::string Address() const {
    static const std::regex listening("listening on ([0-9.]+:[0-9]+)");
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(10ms)) {
      std::smatch match;
      const std::string out = ReadFile(outPath_);
      if (std::regex_search(out, match, listening)) return match[1];
    }
    ADD_FAILURE() << "no address from " << outPath_ << ":\n" << ReadFile(outPath_);
    return "";
  }
  // Stops the server and returns everything it printed.
  std::string Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a server stopped by SIGTERM exits with 0";
      pid_ = 0;
    }
    return ReadFile(outPath_);
  }

 private:
  fs::path outPath_;
  pid_t pid_ = 0;
};

// A loopback port that refuses connections while the object lives: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "cannot bind a loopback port: " << std::strerror(errno);
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// What the scripts print for a login and a ping round trip, in the order they happen.
std::vector<std::string> SessionLines(const std::string& loginAddress, const std::string& gateAddress) {
  return {"[railway] network: logging in at " + loginAddress + "\n",
          "[railway] network state Connecting\n",
          "[railway] network state Connected\n",
          "[railway] logged in: gate " + gateAddress,
          ", uid 1001, subid 1, time zone ",
          "[railway] game server connected\n",
          // The ping carries the frame number, whose encoded size depends on how far the run got.
          "[railway] ping sent: ",
          "[railway] ping echoed: REQUEST ping, time ",
          " bytes\n",
          "[railway] game connection closed\n",
          "[railway] network: session done\n",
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
    return RunVelmora(args, scratch);
  }

  Scratch scratch;
};

TEST_F(NetE2ETest, LogsInAndPingsThroughServersOfTheirOwn) {
  ServeProcess game({"game", "--port", "0"}, scratch, "game");
  const std::string gameAddress = game.Address();
  ASSERT_FALSE(gameAddress.empty());
  ServeProcess login({"login", "--port", "0", "--gate", gameAddress}, scratch, "login");
  const std::string loginAddress = login.Address();
  ASSERT_FALSE(loginAddress.empty());

  const Outcome run = Run({"--set", "loginServer=" + loginAddress, "--log", "i,w,e"});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(run.out, SessionLines(loginAddress, gameAddress)));
  EXPECT_EQ(run.err.find("login server at"), std::string::npos) << "no embedded servers when one is named";
  EXPECT_EQ(run.err.find("[error]"), std::string::npos) << run.err;
  EXPECT_FALSE(ShowsASecret(run.out)) << run.out;

  EXPECT_TRUE(InOrder(login.Stop(), {"challenge sent", "key exchange answered", "proof accepted",
                                     "token accepted, answered 200 with gate " + gameAddress}));
  EXPECT_TRUE(
      InOrder(game.Stop(), {"connected from 127.0.0.1:", "bytes echoed", "closed by the client"}));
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
  const RefusingPort refusing;
  const std::string address = "127.0.0.1:" + std::to_string(refusing.Port());
  const Outcome run = Run({"--set", "loginServer=" + address});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(InOrder(
      run.out, {"[railway] network: logging in at " + address + "\n", "[railway] network state Connecting\n",
                "[railway] network state Error\n", "[railway] network: the login server cannot be reached\n",
                "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(run.out.find("logged in"), std::string::npos);

  const Outcome malformed = Run({"--set", "loginServer=nowhere"});
  EXPECT_EQ(malformed.exit, 0) << malformed.err;
  EXPECT_TRUE(
      InOrder(malformed.out, {"[railway] network: 'nowhere' is not HOST:PORT\n", "[railway] quit\n"}));
}

}  // namespace
}  // namespace e2e
