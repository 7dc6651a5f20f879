#pragma once
// The records and states of the login handshake: what the scripts send (LoginAuthReq), what
// they receive (LoginAuthResp), the key material of one handshake (AuthChallenge), and the
// connection, handshake and transport states.

#include <cstdint>
#include <string>
#include <vector>

namespace Net {

enum class NetWorkState : int32_t {
  Closed = 0,
  Connecting = 1,
  Connected = 2,
  Disconnected = 3,
  Timeout = 4,
  Error = 5
};

enum class LoginAuthState : int32_t {
  Nil = 0,
  GetChallenge = 1,
  GetSecret = 2,
  SendLogin = 3,
  LoginResult = 4,
  LoginFinished = 5
};

enum class TransportState : int32_t { ReadHead = 1, ReadBody = 2, Closed = 3 };

struct LoginAuthReq {
  std::string openId = "1";
  std::string auth = "a";
  std::string platform = "vandrel";
  std::string appId = "3";
  std::string serverId = "1";
  std::string protocol = "tcp";
  std::string userData = "test";
};

struct LoginAuthResp {
  std::string gate;
  int32_t port = 0;
  std::string uid;
  std::string subid;
  std::string secret;
  std::string servertimezone;
};

struct AuthChallenge {
  std::vector<uint8_t> clientkey = std::vector<uint8_t>(8);
  std::vector<uint8_t> challenge = std::vector<uint8_t>(8);
  std::vector<uint8_t> secret = std::vector<uint8_t>(8);
};

}  // namespace Net
