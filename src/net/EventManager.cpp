// Net::EventManager: the handshake steps.

#include "net/EventManager.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "net/Crypt.h"
#include "net/LoginClient.h"

namespace Net {

namespace {

// Undecodable text and a value of the wrong length give the same empty result, so Challenge and
// Secret can skip either one and go on waiting in the same state.
std::optional<std::vector<uint8_t>> Decode8(std::string_view text) {
  try {
    auto value = Crypt::Base64Decode(text);
    if (value.size() == 8) return value;
  } catch (const std::invalid_argument&) {
  }
  return std::nullopt;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Looks at the first three characters alone, so a code followed by any separator, or by nothing,
// passes. IsStatusLine adds the test for the space.
bool HasCode(std::string_view text) {
  return text.size() >= 3 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]);
}

// "401 Unauthorized" gives 4 * 100 + 0 * 10 + 1 = 401.
int32_t CodeOf(std::string_view text) {
  if (!HasCode(text)) return EventManager::kMalformedResult;
  return (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
}

// "ddd reason": how a server turns a step down at once.
bool IsStatusLine(std::string_view text) {
  return text.size() >= 4 && HasCode(text) && text[3] == ' ';
}

std::vector<uint8_t> Utf8(std::string_view text) {
  return {text.begin(), text.end()};
}

// Keeps empty fields: "a$$b" gives three parts and an empty text gives one empty part. The parts
// are views into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The record of a 200 result, or nothing when its text cannot be read.
std::optional<LoginAuthResp> ParseSuccess(std::string_view text) {
  // A bare "200" has passed CodeOf but is only three characters long, and substr(4) would throw on
  // it.
  if (text.size() < 4) return std::nullopt;
  std::string decoded;
  try {
    const auto bytes = Crypt::Base64Decode(text.substr(4));
    decoded.assign(bytes.begin(), bytes.end());
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
  const auto fields = Split(decoded, '$');
  // Fields after the sixth are ignored.
  if (fields.size() < 6) return std::nullopt;
  LoginAuthResp resp;
  const auto port = fields[1];
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), resp.port);
  // The number must fill the whole field: "7001x" stops at the "x" and is refused, and a value too
  // big for the port's type sets `ec`.
  if (port.empty() || ec != std::errc() || end != port.data() + port.size()) return std::nullopt;
  resp.gate = fields[0];
  resp.uid = fields[2];
  resp.secret = fields[3];
  resp.subid = fields[4];
  resp.servertimezone = fields[5];
  return resp;
}

}  // namespace

EventManager::EventManager(LoginAuthReq req, LoginCallBack loginCallBack, LoginClient& client)
    : OnLoginCallBack(std::move(loginCallBack)), _req(std::move(req)), _client(client) {}

// Base64 text never contains "$", so the separators stay unambiguous even when a field's own value
// has one.
std::string EventManager::EncodeToken(const LoginAuthReq& req) {
  return fmt::format("{0}${1}${2}${3}${4}${5}${6}", Crypt::Base64Encode(Utf8(req.openId)),
                     Crypt::Base64Encode(Utf8(req.auth)), Crypt::Base64Encode(Utf8(req.platform)),
                     Crypt::Base64Encode(Utf8(req.appId)), Crypt::Base64Encode(Utf8(req.serverId)),
                     Crypt::Base64Encode(Utf8(req.protocol)), Crypt::Base64Encode(Utf8(req.userData)));
}

void EventManager::InvokeCallBack(const std::vector<uint8_t>& bytes) {
  const std::string text(bytes.begin(), bytes.end());
  switch (_state) {
    case LoginAuthState::GetChallenge:
      Challenge(text);
      break;
    case LoginAuthState::GetSecret:
      Secret(text);
      break;
    case LoginAuthState::LoginResult:
      Result(text);
      break;
    // Lines that arrive after the handshake has finished are dropped here, so they cannot report a
    // second result.
    case LoginAuthState::Nil:
    case LoginAuthState::SendLogin:
    case LoginAuthState::LoginFinished:
      break;
    default:
      throw std::out_of_range(fmt::format("login state {0} out of range", static_cast<int32_t>(_state)));
  }
}

void EventManager::Request(const std::vector<uint8_t>& buf) {
  // The newline ends the line on the wire.
  _client.Request(Utf8(Crypt::Base64Encode(buf) + "\n"));
}

void EventManager::Challenge(std::string_view text) {
  if (IsStatusLine(text)) return Refused(text);
  auto challenge = Decode8(text);
  // The state stays at GetChallenge, so the next line is tried as the challenge.
  if (!challenge) return;
  _challenge.challenge = std::move(*challenge);
  // Kept because Secret needs the same key to derive the shared secret; only its DHExchange value
  // is sent.
  _challenge.clientkey = Crypt::RandomKey();
  Request(Crypt::DHExchange(_challenge.clientkey));
  _state = LoginAuthState::GetSecret;
}

void EventManager::Secret(std::string_view text) {
  if (IsStatusLine(text)) return Refused(text);
  auto server = Decode8(text);
  // A zero value has no place in the exchange; it is ignored like a value of the wrong length.
  if (!server || *server == std::vector<uint8_t>(8)) return;
  _challenge.secret = Crypt::DHSecret(*server, _challenge.clientkey);
  // The proof goes out before the token, and no reply is awaited in between: the next line handled
  // is already the login result.
  Request(Crypt::HMAC64(_challenge.challenge, _challenge.secret));
  _state = LoginAuthState::SendLogin;
  const std::string token = EncodeToken(_req);
  Request(Crypt::DesEncode(_challenge.secret, Utf8(token)));
  _state = LoginAuthState::LoginResult;
}

void EventManager::Refused(std::string_view text) {
  // Success needs the whole exchange: a 200 before it proves nothing and counts as unreadable.
  const int32_t code = CodeOf(text);
  // "200 OK" at this point is reported as 0, while "401 Unauthorized" keeps its 401.
  Finish(code == 200 ? kMalformedResult : code, {});
}

void EventManager::Result(std::string_view text) {
  int32_t code = CodeOf(text);
  LoginAuthResp resp;
  // Any other code is passed on as it is, with an empty record.
  if (code == 200) {
    if (auto success = ParseSuccess(text))
      resp = std::move(*success);
    else
      code = kMalformedResult;
  }
  Finish(code, std::move(resp));
}

void EventManager::Finish(int32_t code, LoginAuthResp resp) {
  // Set before the callback runs, so a callback that reads State() already sees the handshake as
  // finished.
  _state = LoginAuthState::LoginFinished;
  if (OnLoginCallBack) OnLoginCallBack(code, std::move(resp));
}

}  // namespace Net
