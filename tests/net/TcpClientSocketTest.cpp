// Net::TcpClientSocket against real peers on 127.0.0.1: connecting, framing in both
// directions, pacing, dispatching, refusals, closing and the log lines.

#include "net/TcpClientSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include <asio/error.hpp>

#include "LoopbackPeer.h"
#include "common/Log.h"
#include "support/LogCapture.h"
#include "support/LoopbackPorts.h"
#include "support/Switches.h"

namespace {

using namespace nettest;
using Net::TcpClientSocket;

// Constructor arguments with defaults, so a test names just what it changes. Designated
// initializers must follow this order. The defaults give a two-byte header, high byte first.
struct Settings {
  std::optional<std::string> name = std::nullopt;
  int32_t header_len = 2;
  bool big_endian = true;
  int32_t timeout = 50;
  int32_t send_hz = 5;
  int32_t attemptWait = TcpClientSocket::kAttemptWaitMSec;
};

// A socket whose callbacks record what they see.
struct Client {
  // The callbacks are registered here, before any test can connect, so that the first event is not
  // missed.
  explicit Client(Settings s = {})
      : socket(s.name, s.header_len, s.big_endian, s.timeout, s.send_hz, s.attemptWait) {
    socket.Register(
        [this](TcpClientSocket* connected) {
          // A null socket stands for one failed attempt, not for giving up; giving up is reported
          // through the close callback.
          events.Add(connected ? "connect" : "connect failed");
          if (connected && onConnected) onConnected(*connected);
        },
        [this](TcpClientSocket* closed) {
          events.Add(closed == &socket ? "close" : "close of another socket");
        },
        [this](TcpClientSocket*, Net::Payload data, int32_t size) {
          // The size passed beside the payload must agree with it. A mismatch becomes an event
          // rather than a failed check inside the callback.
          if (static_cast<size_t>(size) != data.Size()) events.Add("size mismatch");
          std::lock_guard lock(mutex);
          messages.push_back(data.ToVector());
        },
        [this](const std::string& line) { log.Add(line); });
  }

  std::vector<Bytes> Messages() {
    // Returns a copy made under the lock, so a test can compare it while the socket goes on
    // working.
    std::lock_guard lock(mutex);
    return messages;
  }

  // Connects to the peer and accepts on its side.
  void ConnectTo(LoopbackPeer& peer) {
    socket.Connect("127.0.0.1", peer.Port());
    // Connect has succeeded although the peer has not accepted yet: the system completes the
    // handshake for a listening port, and Accept then picks the connection up.
    ASSERT_TRUE(socket.Connected());
    ASSERT_TRUE(peer.Accept());
  }

  bool WaitPending(size_t n) {
    // Counts frames received but not yet dispatched. At least n is enough, so frames that arrive
    // faster than the polling do not cause a timeout.
    return WaitUntil([&] { return socket.PendingMessages() >= n; });
  }

  std::function<void(TcpClientSocket&)> onConnected;
  Lines events;
  Lines log;
  std::mutex mutex;
  std::vector<Bytes> messages;
  // Declared last so that it is destroyed first, while the lists and the mutex its callbacks use
  // still exist.
  TcpClientSocket socket;
};

// The label that a socket without a given name puts before its log lines: the address it first
// connected to, in brackets.
std::string Name(const LoopbackPeer& peer) {
  return "[127.0.0.1:" + std::to_string(peer.Port()) + "]";
}

TEST(TcpClientSocketTest, ConnectReturnsOnceConnectedAndNamesTheSocket) {
  LoopbackPeer peer;
  Client client;
  const auto start = std::chrono::steady_clock::now();
  client.socket.Connect("127.0.0.1", peer.Port());
  const auto waited = std::chrono::steady_clock::now() - start;
  // Half of the attempt wait: a Connect that slept through the whole wait would take 10 s and fail
  // here.
  EXPECT_LT(waited, 5s) << "the attempt wait of 10 s ends as soon as the attempt connects";
  EXPECT_TRUE(client.socket.Connected());
  EXPECT_EQ(client.events.All(), std::vector<std::string>{"connect"})
      << "onconnect runs before Connect returns";
  EXPECT_EQ(client.socket.Name(), "127.0.0.1:" + std::to_string(peer.Port()));
  EXPECT_EQ(client.log.WithoutTime(), std::vector<std::string>{Name(peer) + " op=OnConnect"});
  // Checks the raw line once for its [hh:mm:ss] prefix, which the other comparisons strip.
  EXPECT_TRUE(std::regex_match(client.log.All()[0],
                               std::regex(R"(\[\d\d:\d\d:\d\d\]\[127\.0\.0\.1:\d+\] op=OnConnect)")));

  client.socket.Connect("127.0.0.1", peer.Port());
  EXPECT_EQ(client.events.All().size(), 1u) << "Connect on a connected socket changes nothing";

  // A second peer has another port, so a name that followed the connection would change here.
  LoopbackPeer other;
  client.socket.Disconnect();
  client.socket.Connect("127.0.0.1", other.Port());
  EXPECT_EQ(client.socket.Name(), "127.0.0.1:" + std::to_string(peer.Port())) << "the name is set once";
}

TEST(TcpClientSocketTest, AGivenNameLabelsTheLines) {
  LoopbackPeer peer;
  Client client({.name = "game"});
  client.socket.Connect("127.0.0.1", peer.Port());
  EXPECT_EQ(client.log.WithoutTime(), std::vector<std::string>{"[game] op=OnConnect"});
}

TEST(TcpClientSocketTest, ReceivesFramesHoweverTheyArriveInOrder) {
  LoopbackPeer peer;
  Client client({.timeout = 10});
  client.ConnectTo(peer);
  const Bytes big = Filled(20000, 0x5A);  // more than one read of 8192 bytes
  // Two frames and a zero-length one in one write, then a frame split inside its header and
  // its payload, with the next frame's start in the same write as its end.
  peer.Write(Concat({Frame({'a', 'b', 'c'}), Frame({}), Frame({'d'})}));
  // The zero-length frame counts as a message of its own, hence three.
  ASSERT_TRUE(client.WaitPending(3));
  // Eleven bytes: 0, 6 and six of payload, then 0, 1 and the 7. The cuts below fall after byte 1,
  // inside the first header, and after byte 5, three bytes into the payload.
  const Bytes split = Concat({Frame({1, 2, 3, 4, 5, 6}), Frame({7})});
  peer.Write(Bytes(split.begin(), split.begin() + 1));
  // Gives the socket time to read the single header byte by itself, before the rest can join it.
  std::this_thread::sleep_for(30ms);
  peer.Write(Bytes(split.begin() + 1, split.begin() + 5));
  // Five bytes are in, of a frame whose payload is six long. Waiting for this line makes sure that
  // the incomplete frame was examined before its remainder is written.
  ASSERT_TRUE(client.log.WaitFor("=====??break 5|6"));
  // Ends the split frame, adds the whole next one and leaves 0x01, the first half of another
  // header. With the 0x00 written below it reads 0x0100, a payload of 256 bytes.
  peer.Write(Concat({Bytes(split.begin() + 5, split.end()), Bytes{0x01}}));
  ASSERT_TRUE(client.WaitPending(5));
  peer.Write(Concat({Bytes{0x00}, Filled(256, 3)}));  // the rest of a header split over two writes
  ASSERT_TRUE(client.WaitPending(6));
  peer.Write(Frame(big));
  ASSERT_TRUE(client.WaitPending(7));
  // Ten is more than the seven queued, so one call delivers them all.
  client.socket.Dispatch(10);
  const std::vector<Bytes> expected = {{'a', 'b', 'c'}, {}, {'d'}, {1, 2, 3, 4, 5, 6}, {7},
                                       Filled(256, 3),  big};
  EXPECT_EQ(client.Messages(), expected);
  EXPECT_EQ(client.events.Count("size mismatch"), 0u);
}

TEST(TcpClientSocketTest, LogsEachFrameCut) {
  LoopbackPeer peer;
  Client client;
  client.ConnectTo(peer);
  peer.Write(Concat({Frame({'a', 'b', 'c'}), Frame({})}));
  ASSERT_TRUE(client.WaitPending(2));
  const auto lines = client.log.WithoutTime();
  // Seven bytes arrive: five for the first frame and two for the empty one. The first line
  // therefore has 2 bytes left, 5 used, 7 in all and a payload of 3; the second has none left, 7
  // used, 7 in all and a payload of 0.
  const std::vector<std::string> expected = {Name(peer) + " op=OnConnect", "=====recvQueue?????2|5|7|3",
                                             "=====recvQueue?????0|7|7|0"};
  EXPECT_EQ(lines, expected);
}

TEST(TcpClientSocketTest, DispatchDeliversAtMostRecvHzInOrder) {
  // `perCall` lists how many messages each successive Dispatch must deliver, ending with a call
  // that finds the queue empty.
  struct Case {
    int queued, recv_hz;
    std::vector<size_t> perCall;
  };
  // With 12 queued and a limit of 5 the calls deliver 5, 5, 2 and 0. A limit of 0 or below still
  // delivers one message per call, so the queue cannot stall.
  const Case cases[] = {
      {3, 5, {3, 0}}, {12, 5, {5, 5, 2, 0}}, {2, 0, {1, 1, 0}}, {2, -1, {1, 1, 0}}, {1, 1, {1, 0}},
  };
  for (const auto& c : cases) {
    LoopbackPeer peer;
    Client client;
    client.ConnectTo(peer);
    std::vector<Bytes> frames;
    // Each payload is its own index, which lets the last loop check the order.
    for (int i = 0; i < c.queued; ++i) frames.push_back(Frame({static_cast<uint8_t>(i)}));
    peer.Write(Concat(frames));
    ASSERT_TRUE(client.WaitPending(static_cast<size_t>(c.queued)));
    size_t before = 0;
    for (size_t expected : c.perCall) {
      client.socket.Dispatch(c.recv_hz);
      const auto got = client.Messages();
      // Messages() accumulates over the calls, so the count before this one is subtracted.
      EXPECT_EQ(got.size() - before, expected) << c.queued << " queued, recv_hz " << c.recv_hz;
      before = got.size();
    }
    const auto got = client.Messages();
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], Bytes{static_cast<uint8_t>(i)});
  }
}

TEST(TcpClientSocketTest, AFailingMessageCallbackIsLoggedAndTheNextIsDelivered) {
  LoopbackPeer peer;
  // Built directly instead of through Client, because the message callback has to throw here.
  TcpClientSocket socket(std::nullopt, 2, true, 20, 5);
  Lines log;
  std::vector<size_t> delivered;
  socket.Register(
      nullptr, nullptr,
      [&](TcpClientSocket*, Net::Payload data, int32_t) {
        // The payload's size tells the three messages apart; the middle one fails.
        if (data.Size() == 2) throw std::runtime_error("bad message");
        delivered.push_back(data.Size());
      },
      [&](const std::string& line) { log.Add(line); });
  socket.Connect("127.0.0.1", peer.Port());
  ASSERT_TRUE(peer.Accept());
  peer.Write(Concat({Frame({1}), Frame({1, 2}), Frame({1, 2, 3})}));
  ASSERT_TRUE(WaitUntil([&] { return socket.PendingMessages() == 3; }));
  socket.Dispatch(5);
  // The failed message is dropped rather than tried again, and the same Dispatch goes on to the
  // third.
  EXPECT_EQ(delivered, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(log.Count(Name(peer) + " op=OnMessageError,size=2,error=bad message"), 1u);
}

TEST(TcpClientSocketTest, SendFramesThePayload) {
  LoopbackPeer peer;
  Client client({.timeout = 10});
  client.ConnectTo(peer);
  const Bytes payload = Filled(300, 7);
  // The second argument is how many bytes to send from the front of the array. The cases below
  // cover 0, which means the whole array, a size smaller than the array, and a size beyond its
  // end, which throws.
  client.socket.Send(payload, 300);
  EXPECT_EQ(peer.Read(302), Concat({Bytes{0x01, 0x2C}, payload}));
  client.socket.Send(Bytes{1, 2, 3}, 0);
  EXPECT_EQ(peer.Read(5), (Bytes{0x00, 0x03, 1, 2, 3})) << "size 0 sends the whole array";
  client.socket.Send(Bytes{1, 2, 3, 4}, 2);
  EXPECT_EQ(peer.Read(4), (Bytes{0x00, 0x02, 1, 2}));
  client.socket.Send(Bytes{}, 0);
  EXPECT_EQ(peer.Read(2), (Bytes{0x00, 0x00}));
  EXPECT_THROW(client.socket.Send(Bytes{1}, 2), std::invalid_argument);

  // The same 300 bytes with the low byte first: 0x2C, 0x01.
  Client little({.big_endian = false, .timeout = 10});
  little.ConnectTo(peer);
  little.socket.Send(payload, 300);
  EXPECT_EQ(peer.Read(302), Concat({Bytes{0x2C, 0x01}, payload}));
}

TEST(TcpClientSocketTest, APayloadTooLongForTheHeaderIsDropped) {
  LoopbackPeer peer;
  Client client({.timeout = 10});
  client.ConnectTo(peer);
  // One byte more than a two-byte header can express. It is filled with 1 and the next payload
  // with 2, so the first payload byte on the wire tells which of them left.
  client.socket.Send(Filled(65536, 1), 0);
  client.socket.Send(Filled(65535, 2), 0);
  const Bytes got = peer.Read(65537);
  ASSERT_EQ(got.size(), 65537u);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[1], 0xFF);
  EXPECT_EQ(got[2], 2) << "the frame that fits is the first on the wire";
  EXPECT_EQ(client.log.Count(Name(peer) + " op=Send Too Large,size=65536"), 1u);
}

TEST(TcpClientSocketTest, SendBeforeConnectingIsDropped) {
  LoopbackPeer peer;
  Client client({.name = "early", .timeout = 10});
  client.socket.Send(Bytes{1, 2, 3}, 0);
  EXPECT_EQ(client.log.WithoutTime(), std::vector<std::string>{"[early] op=Send to a Closed Socket,size=3"});
  client.ConnectTo(peer);
  // A send made without a connection is logged and forgotten, not queued for the connection that
  // follows.
  EXPECT_TRUE(peer.ReadFor(200ms).empty()) << "nothing is sent later";
}

// Runs the send worker's passes one at a time: each pass waits for Release, and Waiting tells
// when the worker has finished the passes before it.
class PassGate {
 public:
  // The returned callable keeps a pointer to this gate, so the gate must outlive the socket that
  // uses it.
  TcpClientSocket::Pacer Pacer() {
    return [this](const std::stop_token& stop) {
      std::unique_lock lock(mutex_);
      // Counts the worker's arrivals, so it is also the number of the pass about to begin.
      ++waiting_;
      changed_.notify_all();
      // Pass n may run once Release has been called n times. A stop request ends the wait too,
      // with false if the pass was not released, so a socket being destroyed does not hang on a
      // closed gate.
      return changed_.wait(lock, stop, [&] { return released_ >= waiting_; });
    };
  }
  void Release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // True once the worker waits before pass n (so passes 1 to n - 1 are done).
  bool WaitBeforePass(int n) {
    std::unique_lock lock(mutex_);
    // Gives up after 5 s and returns false, so a stuck worker fails the test instead of blocking
    // it.
    return changed_.wait_for(lock, 5s, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  // The _any variant is needed for the wait that takes a stop token; std::condition_variable has
  // none.
  std::condition_variable_any changed_;
  int waiting_ = 0;
  int released_ = 0;
};

TEST(TcpClientSocketTest, SendCompletesAtMostSendHzFramesPerPass) {
  LoopbackPeer peer;
  PassGate gate;
  Client client({.send_hz = 5});
  // Set before connecting, so that the first pass already waits at the gate.
  client.socket.SetSendPacer(gate.Pacer());
  client.ConnectTo(peer);
  // Twelve frames of three bytes, two of header and one of payload, queued while the worker is
  // held.
  for (uint8_t i = 0; i < 12; ++i) client.socket.Send(Bytes{i}, 0);
  Bytes received;
  for (const int frames : {5, 5, 2}) {
    // A full pass is 5 * 3 = 15 bytes, so 0, 15 and 30 bytes received give passes 1, 2 and 3.
    const int pass = static_cast<int>(received.size() / 15) + 1;
    ASSERT_TRUE(gate.WaitBeforePass(pass));
    gate.Release();
    // The worker reaching the gate again means that this pass has finished, so whatever it sent is
    // on its way.
    ASSERT_TRUE(gate.WaitBeforePass(pass + 1));
    const Bytes chunk = peer.Read(3u * frames);
    ASSERT_EQ(chunk.size(), 3u * frames) << "pass " << pass;
    // Bytes showing up here would belong to a frame beyond the limit of the pass.
    EXPECT_TRUE(peer.ReadFor(50ms).empty()) << "pass " << pass << " sent more than " << frames;
    received.insert(received.end(), chunk.begin(), chunk.end());
  }
  // Frame i starts at byte 3 * i, and its payload follows the two header bytes.
  for (uint8_t i = 0; i < 12; ++i) EXPECT_EQ(received[3u * i + 2], i);
}

TEST(TcpClientSocketTest, PartlyWrittenFramesResumeWithoutMixing) {
  LoopbackPeer peer(4096);  // a slow reader with a small window
  Client client({.timeout = 5, .send_hz = 5});
  client.ConnectTo(peer);
  // About 3.6 MB in total against a reader with a 4096-byte window, so that writes are cut short
  // in the middle of frames.
  constexpr int kFrames = 60;
  constexpr size_t kSize = 60000;
  for (int i = 0; i < kFrames; ++i) client.socket.Send(Filled(kSize, static_cast<uint8_t>(i)), 0);
  std::this_thread::sleep_for(200ms);  // let the kernel's buffers fill
  for (int i = 0; i < kFrames; ++i) {
    const Bytes frame = peer.Read(kSize + 2, 10s);
    ASSERT_EQ(frame.size(), kSize + 2) << "frame " << i;
    // 60000 is 0xEA60, so the header bytes are 0xEA and 0x60.
    EXPECT_EQ(frame[0], kSize >> 8);
    EXPECT_EQ(frame[1], kSize & 0xFF);
    // Each frame is filled with its own index, so bytes slipped in from another frame would show.
    EXPECT_EQ(Bytes(frame.begin() + 2, frame.end()), Filled(kSize, static_cast<uint8_t>(i))) << "frame " << i;
  }
  // A full kernel buffer is a reason to wait, not an error, and must leave no SendError line.
  for (const auto& line : client.log.WithoutTime())
    EXPECT_EQ(line.find("SendError"), std::string::npos) << line;
}

TEST(TcpClientSocketTest, ARefusingPortGivesUpAfterSixAttempts) {
  const testsupport::RefusingPort refusing;
  const uint16_t port = refusing.Port();
  // However late a refusal arrives after its attempt's wait, each attempt reports once before
  // the next begins.
  Client client({.attemptWait = 20});
  // Connect runs the attempts itself and returns after the last, so the events can be compared at
  // once.
  client.socket.Connect("127.0.0.1", port);
  std::vector<std::string> expected(6, "connect failed");
  expected.push_back("close");
  EXPECT_EQ(client.events.All(), expected) << "onconnect without a socket per attempt, then onclose once";
  const std::string name = "[127.0.0.1:" + std::to_string(port) + "]";
  const auto lines = client.log.WithoutTime();
  ASSERT_EQ(lines.size(), 8u);
  // Only the start of the line is compared, since the error text that follows comes from the
  // system. rfind with position 0 matches at the beginning or not at all.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[i].rfind(name + " op=,error=", 0), 0u) << lines[i];
  EXPECT_EQ(lines[6], name + " op=ConnectError,error=Connect Timeout");
  EXPECT_EQ(lines[7], name + " op=OnClose");
  EXPECT_FALSE(client.socket.Connected());

  client.socket.Connect("127.0.0.1", port);
  // Six failures from the first call and one from this one. The count of retries is kept across
  // calls, while giving up is reported through the close callback each time.
  EXPECT_EQ(client.events.Count("connect failed"), 7u)
      << "the retries are used up: one attempt, then give up";
  EXPECT_EQ(client.events.Count("close"), 2u);
}

TEST(TcpClientSocketTest, ANameIsLookedUpOnceForAllAttempts) {
  const testsupport::RefusingPort refusing;
  HeldLookups lookups;
  Client client({.attemptWait = 20});
  // Connect blocks while its lookup is held, so it runs on a thread of its own and leaves the test
  // free to answer.
  std::jthread connecting([&] { client.socket.Connect("game.test", refusing.Port()); });
  ASSERT_TRUE(lookups.WaitAsked(1));
  lookups.Answer();
  connecting.join();
  EXPECT_EQ(client.events.Count("connect failed"), 6u);
  // Six attempts but a single question: the answer to the first lookup is reused for the retries.
  EXPECT_EQ(lookups.Asked(), std::vector<std::string>{"game.test"});
  EXPECT_EQ(client.socket.Name(), "game.test:" + std::to_string(refusing.Port()));
}

TEST(TcpClientSocketTest, AnUnresolvableHostIsAConnectErrorPerAttempt) {
  HeldLookups lookups;
  Client client({.name = "nowhere", .attemptWait = 20});
  std::jthread connecting([&] { client.socket.Connect("no-such-host.invalid", 7001); });
  ASSERT_TRUE(lookups.WaitAsked(1));
  lookups.Fail(asio::error::host_not_found);
  connecting.join();
  // An attempt that has no address does not call the connect callback. It leaves just a log line,
  // and the one event is the final close.
  EXPECT_EQ(client.events.All(), std::vector<std::string>{"close"});
  const auto lines = client.log.WithoutTime();
  // Six lookup errors, the giving up and the close.
  ASSERT_EQ(lines.size(), 8u);
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(lines[i], "[nowhere] op=ConnectError,error=" +
                            asio::error::make_error_code(asio::error::host_not_found).message());
  EXPECT_EQ(lines[6], "[nowhere] op=ConnectError,error=Connect Timeout");
}

TEST(TcpClientSocketTest, AStopRequestAbandonsALookup) {
  HeldLookups lookups;
  Client client;
  // A jthread passes its own stop token to a callable that accepts one, so request_stop below
  // reaches Connect.
  std::jthread connecting([&](std::stop_token stop) { client.socket.Connect("game.test", 7001, stop); });
  ASSERT_TRUE(lookups.WaitAsked(1));
  connecting.request_stop();
  connecting.join();  // never answered: a Connect that waited for the lookup would not return
  EXPECT_EQ(lookups.Cancelled(), 1u);
  // Being stopped is not a failure: neither the connect nor the close callback runs.
  EXPECT_TRUE(client.events.All().empty());
}

TEST(TcpClientSocketTest, AStopRequestAbandonsTheConnectWait) {
  const testsupport::RefusingPort refusing;
  const uint16_t port = refusing.Port();
  Client client;
  std::jthread connecting([&](std::stop_token stop) { client.socket.Connect("127.0.0.1", port, stop); });
  // The first refusal has been reported, so Connect is now in the rest of its attempt wait, at the
  // default length. The stop request has to cut that short.
  ASSERT_TRUE(client.events.WaitFor("connect failed"));
  connecting.request_stop();
  connecting.join();
  EXPECT_EQ(client.events.All(), std::vector<std::string>{"connect failed"}) << "no retry, no onclose";
}

TEST(TcpClientSocketTest, ThePeerClosingClosesOnce) {
  // An orderly close and a reset must look the same through the callbacks; they differ just in the
  // log.
  for (bool reset : {false, true}) {
    LoopbackPeer peer;
    Client client({.timeout = 10});
    client.ConnectTo(peer);
    peer.Write(Frame({1}));
    // The frame must be queued before the connection ends, because a reset can discard data not
    // yet read.
    ASSERT_TRUE(client.WaitPending(1));
    reset ? peer.Reset() : peer.Close();
    ASSERT_TRUE(client.events.WaitFor("close")) << (reset ? "reset" : "close");
    EXPECT_FALSE(client.socket.Connected());
    // Leaves time for a second close event, which the comparison below would catch.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(client.events.All(), (std::vector<std::string>{"connect", "close"}));
    EXPECT_EQ(client.log.Count(Name(peer) + " op=OnClose"), 1u);
    // A reset reaches the socket as a read error and is logged; an orderly close is the end of the
    // stream and is not.
    EXPECT_EQ(client.log.Count(Name(peer) + " op=RecvError,error=Connection reset by peer"), reset ? 1u : 0u);
    // Dispatch still works on a closed socket, so the last messages before a close are not lost.
    client.socket.Dispatch(5);
    EXPECT_EQ(client.Messages().size(), 1u) << "frames queued before the close stay";
    client.socket.Send(Bytes{1}, 0);
    EXPECT_EQ(client.log.Count(Name(peer) + " op=Send to a Closed Socket,size=1"), 1u);
  }
}

TEST(TcpClientSocketTest, DisconnectClosesOnceAndThePeerSeesIt) {
  LoopbackPeer peer;
  Client client({.timeout = 10});
  client.ConnectTo(peer);
  client.socket.Disconnect();
  EXPECT_FALSE(client.socket.Connected());
  EXPECT_TRUE(peer.WaitClosed());
  // Close and Disconnect share one closing: after the first, neither of them reports again.
  client.socket.Close();
  client.socket.Disconnect();
  EXPECT_EQ(client.events.All(), (std::vector<std::string>{"connect", "close"}));
}

TEST(TcpClientSocketTest, UnreceivableLengthsDisconnect) {
  struct Case {
    Bytes header;
    std::string length;
  };
  // The length is read as a signed 32-bit number: 0x80000001 is 1 - 2147483648 + 0 = -2147483647,
  // and 0x01000000 is 16777216, positive but too large for the buffer.
  const Case cases[] = {{{0x80, 0x00, 0x00, 0x01}, "-2147483647"}, {{0x01, 0x00, 0x00, 0x00}, "16777216"}};
  for (const auto& c : cases) {
    LoopbackPeer peer;
    Client client({.header_len = 4, .timeout = 10});
    client.ConnectTo(peer);
    // A valid frame comes first, with length 1 and payload 9, followed by just the bad header: the
    // length alone must be enough to disconnect.
    peer.Write(Concat({Bytes{0, 0, 0, 1, 9}, c.header}));
    ASSERT_TRUE(client.events.WaitFor("close")) << c.length;
    EXPECT_EQ(client.log.Count(Name(peer) + " op=RecvError,error=frame length " + c.length +
                               " does not fit the receive buffer"),
              1u);
    EXPECT_EQ(client.socket.PendingMessages(), 1u) << "the frame before it is kept";
    EXPECT_TRUE(peer.WaitClosed());
  }
}

TEST(TcpClientSocketTest, ReceivedNotifyFollowsQueuedFrames) {
  LoopbackPeer peer;
  Client client({.timeout = 10});
  // Atomic because the notification may come from a socket thread while the test polls the value.
  std::atomic<int> notified{0};
  client.socket.SetReceivedNotify([&] { ++notified; });
  client.ConnectTo(peer);
  EXPECT_EQ(notified, 0);
  peer.Write(Frame({1}));
  ASSERT_TRUE(WaitUntil([&] { return notified == 1; }));
  // By the time the notification is seen the frame is in the queue, so whoever is notified can
  // dispatch at once.
  EXPECT_EQ(client.socket.PendingMessages(), 1u);
}

TEST(TcpClientSocketTest, WithoutALogCallbackLinesGoToTheDebugLog) {
  LoopbackPeer peer;
  testsupport::LogCapture engineLog;
  {
    // Debug logging is switched on for this scope. The switch is declared before the socket and so
    // outlasts it, and the capture outside outlives both.
    const testsupport::SwitchesOn debug{&GM::Log::isLogDebug};
    TcpClientSocket socket(std::string("quiet"), 2, true, 10, 5);
    socket.Connect("127.0.0.1", peer.Port());
  }
  EXPECT_EQ(engineLog.Count("[quiet] op=OnConnect"), 1u);
}

TEST(TcpClientSocketTest, HeaderLengthMustBeOneToFour) {
  // 0 and 5 are the nearest values outside the permitted range, and they are refused by the
  // constructor, before any connection is made.
  EXPECT_THROW(TcpClientSocket(std::nullopt, 0, true, 50, 5), std::invalid_argument);
  EXPECT_THROW(TcpClientSocket(std::nullopt, 5, true, 50, 5), std::invalid_argument);
}

}  // namespace
