// `velmora run` of the example stopped at every phase of its login and game connection: each
// run must end by itself. Stalling servers in this process hold the game at a chosen step of
// the handshake or of the game connection while the run reaches its last frame; other runs stop
// at a spread of frames, by a timeline quit, or without a content server.

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/LoopbackPorts.h"
#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

const fs::path kExample = VELMORA_EXAMPLE_GAME;
// Far beyond how long any of these runs takes; a run still going then is hung.
constexpr auto kHang = 90s;

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

// Where a stalling peer stops answering.
enum class Step {
  NoAnswer,     // accepts the connection and sends nothing
  KeyExchange,  // sends a challenge, reads the client's key, never answers it
  Result,       // answers the key, reads the proof and the token, never sends a result
  LoggedIn,     // sends a 200 result naming the gate
};

// A peer on 127.0.0.1 that takes one connection, plays the login server up to its step and
// then holds the connection open until the object goes. It checks nothing the client sends:
// the client cannot tell.
class StallingPeer {
 public:
  explicit StallingPeer(Step step, uint16_t gatePort = 0)
      : listener_(testsupport::ListenOnLoopback(4, port_)) {
    thread_ = std::thread([this, step, gatePort] { Serve(step, gatePort); });
  }
  ~StallingPeer() {
    stop_ = true;
    thread_.join();
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }
  StallingPeer(const StallingPeer&) = delete;
  StallingPeer& operator=(const StallingPeer&) = delete;

  uint16_t Port() const { return port_; }
  // True once the peer played its part up to its step.
  bool Reached() const { return reached_; }

 private:
  bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (!stop_)
      if (::poll(&p, 1, 50) > 0) return true;
    return false;
  }
  bool ReadLine() {
    for (char c = 0; c != '\n';)
      if (!Readable(connection_) || ::read(connection_, &c, 1) != 1) return false;
    return true;
  }
  void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(connection_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << "cannot write to the client";
  }
  void Serve(Step step, uint16_t gatePort) {
    if (!Readable(listener_)) return;
    connection_ = ::accept(listener_, nullptr, nullptr);
    if (step != Step::NoAnswer) {
      WriteLine(Base64(std::string("\1\2\3\4\5\6\7\10", 8)));
      if (!ReadLine()) return;
    }
    if (step == Step::Result || step == Step::LoggedIn) {
      WriteLine(Base64(std::string("\10\7\6\5\4\3\2\1", 8)));
      if (!ReadLine() || !ReadLine()) return;
    }
    if (step == Step::LoggedIn)
      WriteLine("200 " + Base64("127.0.0.1$" + std::to_string(gatePort) + "$1001$0011223344556677$1$0"));
    reached_ = true;
  }

  uint16_t port_ = 0;
  int listener_;
  int connection_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reached_{false};
  std::thread thread_;
};

// Runs the example (or `game`) with these arguments and expects it to end by itself, exit 0.
Outcome ExpectEnds(const Scratch& scratch, std::vector<std::string> args, const fs::path& game = kExample) {
  std::vector<std::string> words{"run", game.string(), "--data", (scratch / "data").string()};
  words.insert(words.end(), args.begin(), args.end());
  Outcome outcome = RunVelmora(words, kHang);
  EXPECT_FALSE(outcome.killed) << "the run hung at exit:\n" << outcome.out << outcome.err;
  EXPECT_EQ(outcome.exit, 0) << outcome.out << outcome.err;
  return outcome;
}

// Eight seconds of wall-clock frames: the game starts its login about two seconds in, and a
// loaded machine that extracts the content slowly still gets there well before the last one.
const std::vector<std::string> kPacedRun = {"--realtime", "--frames", "480"};

std::vector<std::string> WithLoginServer(uint16_t port) {
  std::vector<std::string> args = kPacedRun;
  args.insert(args.end(), {"--set", "loginServer=127.0.0.1:" + std::to_string(port)});
  return args;
}

TEST(ShutdownE2ETest, StopsWhileTheLoginConnectIsPending) {
  Scratch scratch;
  testsupport::FullListener login;
  const Outcome outcome = ExpectEnds(scratch, WithLoginServer(login.Port()));
  EXPECT_TRUE(InOrder(outcome.out, {"network state Connecting"}));
}

TEST(ShutdownE2ETest, StopsAtEachStepOfAStalledHandshake) {
  for (const Step step : {Step::NoAnswer, Step::KeyExchange, Step::Result}) {
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
    Scratch scratch;
    StallingPeer login(step);
    const Outcome outcome = ExpectEnds(scratch, WithLoginServer(login.Port()));
    EXPECT_TRUE(login.Reached()) << outcome.out;
    EXPECT_TRUE(InOrder(outcome.out, {"network state Connected", "[railway] quit"}));
  }
}

TEST(ShutdownE2ETest, StopsWhileTheGameConnectIsPendingOrRefused) {
  testsupport::FullListener pending;
  const testsupport::RefusingPort refused;
  for (const uint16_t gate : {pending.Port(), refused.Port()}) {
    Scratch scratch;
    StallingPeer login(Step::LoggedIn, gate);
    const Outcome outcome = ExpectEnds(scratch, WithLoginServer(login.Port()));
    EXPECT_TRUE(login.Reached());
    EXPECT_TRUE(
        InOrder(outcome.out, {"logged in: gate 127.0.0.1:" + std::to_string(gate), "[railway] quit"}));
  }
}

TEST(ShutdownE2ETest, StopsWhileTheGameServerKeepsThePing) {
  Scratch scratch;
  testsupport::QuietPort game;
  StallingPeer login(Step::LoggedIn, game.Port());
  const Outcome outcome = ExpectEnds(scratch, WithLoginServer(login.Port()));
  EXPECT_TRUE(InOrder(outcome.out, {"game server connected", "ping sent", "[railway] quit"}));
}

TEST(ShutdownE2ETest, StopsAtAnyFrameOfTheStockExample) {
  // Unpaced runs end at different points of the session from run to run; a spread of last
  // frames and a run paced to the wall clock meet each of them sooner or later.
  const std::vector<std::vector<std::string>> runs = {
      {"--realtime", "--frames", "107"},
      {"--frames", "150"},
      {"--frames", "400"},
      {"--frames", "1000"},
      {"--frames", "4000"},
      {"--frames", "6000"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    Scratch scratch;
    ExpectEnds(scratch, args);
  }
}

TEST(ShutdownE2ETest, StopsWithoutAContentServerAndByATimelineQuit) {
  Scratch scratch;
  const fs::path game = scratch / "game";
  fs::copy(kExample, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  for (const char* frames : {"200", "300", "1000", "2000"}) {
    SCOPED_TRACE(frames);
    ExpectEnds(scratch, {"--frames", frames}, game);
  }
  WriteFile(scratch / "quit.txt", "130 quit\n");
  ExpectEnds(scratch, {"--realtime", "--input", (scratch / "quit.txt").string()}, game);
}

}  // namespace
}  // namespace e2e
