#pragma once
// Net::EventManager: the client side of the login handshake, one line at a time:
//   S->C  Base64(challenge, 8 bytes)
//   C->S  Base64(DHExchange(clientkey))                  clientkey = RandomKey()
//   S->C  Base64(server public value, 8 bytes)
//   C->S  Base64(HMAC64(challenge, secret))              secret = DHSecret(server value, clientkey)
//   C->S  Base64(DesEncode(secret, token))               token: see EncodeToken
//   S->C  "ddd" + one separator + Base64(gate$port$uid$secret$subid$servertimezone) for 200
// Lines that do not decode to 8 bytes are ignored while waiting for a value. A status line
// ("401 Unauthorized") in their place ends the handshake as a failure with its code; an early
// "200 ..." proves nothing and ends it with kMalformedResult. A result that cannot be
// read (a code that is not three digits, a 200 whose text is not six fields with a decimal
// port) is reported with kMalformedResult and an empty record. Runs on the login client's
// strand.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/LoginAuth.h"

namespace Net {

class LoginClient;

class EventManager {
 public:
  using LoginCallBack = std::function<void(int32_t, LoginAuthResp)>;

  // Status code of a result line that cannot be read.
  static constexpr int32_t kMalformedResult = 0;

  EventManager(LoginAuthReq req, LoginCallBack loginCallBack, LoginClient& client);

  void InvokeCallBack(const std::vector<uint8_t>& bytes);

  // The seven request fields, each Base64 of its UTF-8 bytes, joined with "$".
  static std::string EncodeToken(const LoginAuthReq& req);

  LoginAuthState State() const { return _state; }

  LoginCallBack OnLoginCallBack;

 private:
  void Challenge(std::string_view text);
  void Secret(std::string_view text);
  // A status line in place of a key value: the handshake ends as a failure.
  void Refused(std::string_view text);
  void Result(std::string_view text);
  void Finish(int32_t code, LoginAuthResp resp);
  void Request(const std::vector<uint8_t>& buf);

  LoginAuthState _state = LoginAuthState::GetChallenge;
  const LoginAuthReq _req;
  LoginClient& _client;
  AuthChallenge _challenge;
};

}  // namespace Net
