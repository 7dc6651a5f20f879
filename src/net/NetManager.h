#pragma once
// Net::NetManager: the scripts' view of the network. It logs in on a thread of its own per
// attempt (LoginClient), connects to the game server on another (GameClient), and runs one
// dispatch thread that hands received game messages, at most 5 per pass, to the message
// callback. Every state, result, status and message reaches the scripts through the main-thread
// dispatcher, in the order it happened.
//
// The dispatch thread sleeps until the game connection comes up or a message arrives; an idle
// manager uses no CPU. Construct, call and destroy it on the main thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/PendingWork.h"
#include "net/GameClient.h"
#include "net/LoginAuth.h"
#include "net/LoginClient.h"
#include "net/Payload.h"

namespace Net {

class NetManager {
 public:
  using StateCallback = std::function<void(NetWorkState)>;
  using LoginStatusCallback = std::function<void(int32_t, LoginAuthResp)>;
  using GameStatusCallback = std::function<void(bool)>;
  using GameMsgCallback = std::function<void(Payload)>;

  enum class ConnectState : int32_t { ConnectedGame = 0, Disconnect = 1, Quit = 2 };

  static constexpr int32_t kMessagesPerPass = 5;

  explicit NetManager(StateCallback onEvent);
  ~NetManager();

  NetManager(const NetManager&) = delete;
  NetManager& operator=(const NetManager&) = delete;

  void Dispose();
  bool IsNetConnected() const;
  void NetWorkStateChanged(NetWorkState state);

  // Returns at once; the attempt runs on a thread of its own.
  void ConnectLoginServer(std::string url, int32_t port, LoginAuthReq aReq,
                          LoginStatusCallback onLoginStatus);
  // The login attempt itself: blocks up to about 3 s, or until `stop` is requested.
  void ConnectLoginServerFunc(std::stop_token stop = {});
  void DisposeLoginConnect();

  // Returns at once; the connection is made on a thread of its own.
  void ConnectGameServer(std::string url, int32_t port, GameStatusCallback onGameStatus,
                         GameMsgCallback onGameMsg);
  // The game connection itself: blocks until connected or given up (about 60 s against a
  // refusing server), or until `stop` is requested.
  void ConnectGameServerFunc(std::stop_token stop = {});
  void DisposeGameConnect();

  void ProcessGameStatus(bool isConnect);
  void ProcessGameMsg(Payload data);
  // Frames the whole request; throws std::runtime_error when no game connection was started.
  void SendRequest(std::span<const uint8_t> request);

  // Called by the game socket when frames were queued.
  void WakeDispatch();

 private:
  // The scripts' callbacks, shared with the actions posted to the main thread so that an
  // action that runs after the manager is gone finds them cleared.
  struct Callbacks {
    StateCallback OnNetWorkStateChangedEvent;
    LoginStatusCallback loginStatusCallback;
    GameStatusCallback gameStatusCallback;
    GameMsgCallback gameMsgCallback;
  };

  void ProcessLoginResp(int32_t code, LoginAuthResp resp);
  // The attempts take their own copies of the address, so that a later call can store a new one.
  void LoginAttempt(const std::string& url, int32_t port, const LoginAuthReq& req, std::stop_token stop,
                    engine::PendingWork::Token pending);
  void GameAttempt(const std::string& url, int32_t port, std::stop_token stop);
  void NetFunc(std::stop_token stop);
  void SetConnectState(ConnectState state);
  std::shared_ptr<GameClient> CurrentGameClient() const;

  std::shared_ptr<Callbacks> callbacks;

  // The dispatch thread's wait: the state and whether frames are waiting.
  mutable std::mutex netMutex;
  std::condition_variable_any netChanged;
  ConnectState connectState = ConnectState::Disconnect;
  bool framesWaiting = false;
  std::shared_ptr<GameClient> gameClient;
  // Game clients replaced by a later ConnectGameServer: they stay until DisposeGameConnect.
  std::vector<std::shared_ptr<GameClient>> earlierGameClients;

  // The current login client is the last; earlier ones stay until DisposeLoginConnect.
  std::mutex loginMutex;
  std::vector<std::shared_ptr<LoginClient>> loginClients;

  std::string loginUrl;
  int32_t loginPort = 0;
  LoginAuthReq loginaReq;
  std::string gameUrl;
  int32_t gamePort = 0;

  // The attempts' threads, the current one last (touched on the main thread only).
  std::vector<std::jthread> connectLoginThreads;
  std::vector<std::jthread> connectGameThreads;
  std::jthread netThread;
};

}  // namespace Net
