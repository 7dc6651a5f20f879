// Net::NetManager with the main-thread dispatcher: a login and a game exchange against the
// development servers, the order of what the scripts' callbacks see, and the game socket's
// frames on the wire.

#include "net/NetManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "LoopbackPeer.h"
#include "engine/Dispatcher.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "net/DevGameServer.h"
#include "net/DevLoginServer.h"
#include "support/LoopbackPorts.h"

namespace {

using namespace nettest;
using Net::NetManager;
using Net::NetWorkState;

// Uses the enumerator's number as an index, so the names must stay in the order of the values,
// from 0 for Closed to 5 for Error.
const char* StateName(NetWorkState s) {
  static const char* names[] = {"Closed", "Connecting", "Connected", "Disconnected", "Timeout", "Error"};
  return names[static_cast<int>(s)];
}

// A world with a dispatcher and a player stepping frames on this (the main) thread; every
// callback records what it saw and whether it ran on this thread.
class NetManagerTest : public ::testing::Test {
 protected:
  NetManagerTest() : player(engine::Player::Settings{}) {
    // The world is shared by the whole process, so it is emptied before this test adds its own
    // dispatcher.
    engine::World::Get().Reset();
    engine::SceneObject::Create("dispatcher")->AddComponent<engine::Dispatcher>();
    player.Step();
  }
  ~NetManagerTest() override { engine::World::Get().Reset(); }

  // Only sets a flag when called on another thread, so a test can check once, at its end, that no
  // callback strayed.
  void Record(const std::string& event) {
    if (std::this_thread::get_id() != mainThread) event_off_main = true;
    events.push_back(event);
  }

  // Steps frames until `condition` holds.
  bool StepUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    // The step comes before the condition, since events posted by network threads are recorded
    // while a frame runs.
    return WaitUntil(
        [&] {
          player.Step();
          return condition();
        },
        timeout);
  }
  size_t Count(const std::string& event) const {
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
  }

  engine::Player player;
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> events;
  bool event_off_main = false;
  // Declared last so that it is built after, and destroyed before, the thread id and event list
  // its callback uses.
  std::unique_ptr<NetManager> net =
      std::make_unique<NetManager>([this](NetWorkState s) { Record(StateName(s)); });
};

TEST_F(NetManagerTest, LogsInAndExchangesGameMessages) {
  Net::DevGameServer game({}, nullptr);
  Net::DevLoginServer login({.gateHost = "127.0.0.1", .gatePort = game.Port()}, nullptr);

  Net::LoginAuthResp result;
  // The empty braces send a request with the record's default fields.
  net->ConnectLoginServer("127.0.0.1", login.Port(), {}, [&](int32_t code, Net::LoginAuthResp resp) {
    Record("login " + std::to_string(code));
    result = resp;
  });
  ASSERT_TRUE(StepUntil([&] { return Count("login 200") == 1; }));
  net->DisposeLoginConnect();
  // The whole list is compared, so an extra state or a second result would fail here.
  EXPECT_EQ(events, (std::vector<std::string>{"Connecting", "Connected", "login 200"}));
  EXPECT_EQ(result.gate, "127.0.0.1");
  EXPECT_EQ(result.port, game.Port());

  std::vector<Bytes> messages;
  // The address comes from the login answer, so this step also proves that the gate handed out can
  // be reached.
  net->ConnectGameServer(
      result.gate, result.port, [&](bool up) { Record(up ? "game true" : "game false"); },
      [&](Net::Payload data) {
        Record("message");
        // Copies the bytes into a vector of the test's own, to be compared after the callback has
        // returned.
        messages.push_back(data.ToVector());
      });
  ASSERT_TRUE(StepUntil([&] { return Count("game true") == 1; }));
  EXPECT_TRUE(net->IsNetConnected());
  // Request i has 10 + i bytes of value i, from 10 to 21 bytes long, so a lost, merged or swapped
  // message shows in both length and content.
  for (uint8_t i = 0; i < 12; ++i) net->SendRequest(Filled(10u + i, i));
  ASSERT_TRUE(StepUntil([&] { return messages.size() == 12; }));
  for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(messages[i], Filled(10u + i, i)) << "in the order sent";

  net->DisposeGameConnect();
  // No frame has been stepped since the dispose, so the callback must have run inside that call.
  EXPECT_EQ(Count("game false"), 1u) << "the close is reported at once on the main thread";
  EXPECT_FALSE(net->IsNetConnected());
  // This frame would deliver a second report had one been queued as well.
  player.Step();
  EXPECT_EQ(Count("game true"), 1u);
  EXPECT_EQ(Count("game false"), 1u);
  EXPECT_FALSE(event_off_main);
}

TEST_F(NetManagerTest, ARequestLeavesAsOneFrameOfItsWholeLength) {
  LoopbackPeer peer;
  net->ConnectGameServer(
      "127.0.0.1", peer.Port(), [&](bool up) { Record(up ? "game true" : "game false"); }, nullptr);
  ASSERT_TRUE(peer.Accept());
  ASSERT_TRUE(StepUntil([&] { return Count("game true") == 1; }));
  net->SendRequest(Filled(300, 9));
  // 302 is the two header bytes plus 300 of payload; 0x01, 0x2C is 300 with the high byte first.
  EXPECT_EQ(peer.Read(302), Concat({Bytes{0x01, 0x2C}, Filled(300, 9)}));
  peer.Close();
  ASSERT_TRUE(StepUntil([&] { return Count("game false") == 1; })) << "the server closing";
  EXPECT_FALSE(net->IsNetConnected());
}

TEST_F(NetManagerTest, ARefusedLoginIsAnErrorState) {
  const testsupport::RefusingPort refusing;
  net->ConnectLoginServer("127.0.0.1", refusing.Port(), {},
                          [&](int32_t, Net::LoginAuthResp) { Record("login"); });
  ASSERT_TRUE(StepUntil([&] { return Count("Error") == 1; }));
  // A failed connection shows up as a state alone: the login callback is not called.
  EXPECT_EQ(events, (std::vector<std::string>{"Connecting", "Error"}));
}

TEST_F(NetManagerTest, SendRequestNeedsAGameConnection) {
  EXPECT_THROW(net->SendRequest(Bytes{1}), std::runtime_error);
}

TEST_F(NetManagerTest, DisposeEndsAConnectStillWaiting) {
  const testsupport::RefusingPort refusing;
  net->ConnectGameServer(
      "127.0.0.1", refusing.Port(), [&](bool up) { Record(up ? "game true" : "game false"); }, nullptr);
  // Leaves time for the attempt to start and be refused, so that Dispose meets a connect between
  // attempts.
  std::this_thread::sleep_for(50ms);
  net->Dispose();
  player.Step();
  EXPECT_TRUE(events.empty()) << "an abandoned attempt reports nothing";
}

TEST_F(NetManagerTest, NoDisposeWaitsForANameLookup) {
  // Each way of ending a manager whose login and game lookups never come back: had any of them
  // waited for a lookup, it would never return.
  const std::vector<std::function<void(std::unique_ptr<NetManager>&)>> endings = {
      [](auto& m) { m->Dispose(); },
      [](auto& m) {
        // Both connections are closed one by one, and Dispose then finds nothing left to end.
        m->DisposeLoginConnect();
        m->DisposeGameConnect();
        m->Dispose();
      },
      [](auto& m) {
        // The opposite order and no Dispose: the reset at the end of the loop destroys the
        // manager.
        m->DisposeGameConnect();
        m->DisposeLoginConnect();
      },
      [](auto& m) { m.reset(); },
  };
  for (size_t i = 0; i < endings.size(); ++i) {
    SCOPED_TRACE("ending " + std::to_string(i));
    // Created before the manager and anew for each ending, so it outlives the lookups and its
    // count of cancellations starts from zero.
    HeldLookups lookups;
    auto manager = std::make_unique<NetManager>([this](NetWorkState s) { Record(StateName(s)); });
    manager->ConnectLoginServer("login.test", 7000, {},
                                [&](int32_t, Net::LoginAuthResp) { Record("login"); });
    manager->ConnectGameServer(
        "game.test", 7001, [&](bool up) { Record(up ? "game true" : "game false"); }, nullptr);
    // Both lookups must be under way first; otherwise an ending could pass without having had one
    // to abandon.
    ASSERT_TRUE(lookups.WaitAsked(2));
    endings[i](manager);
    // Destroys the manager after the endings that leave it alive, and does nothing after the one
    // that has already reset it.
    manager.reset();
    EXPECT_EQ(lookups.Cancelled(), 2u);
  }
}

TEST_F(NetManagerTest, NothingReachesTheScriptsFromADestroyedManager) {
  Net::DevGameServer game({}, nullptr);
  net->ConnectGameServer(
      "127.0.0.1", game.Port(), [&](bool up) { Record(up ? "game true" : "game false"); }, nullptr);
  // WaitUntil rather than StepUntil: with no frame stepped, the connection is up while its
  // callback is still queued.
  ASSERT_TRUE(WaitUntil([&] { return net->IsNetConnected(); }));
  net.reset();  // the "true" is still waiting in the dispatcher
  // Without the manager's own guard, this frame would run the queued callback after its owner is
  // gone.
  player.Step();
  EXPECT_TRUE(events.empty());
}

}  // namespace
