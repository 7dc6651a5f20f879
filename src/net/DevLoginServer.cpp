// Net::DevLoginServer: one session per connection, reading a line at a time.

#include "net/DevLoginServer.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <asio/buffer.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <nlohmann/json.hpp>

#include "net/Crypt.h"
#include "net/LoopbackListener.h"

namespace Net {

namespace {

using Bytes = std::vector<uint8_t>;

// Serves both as the capacity of a session's input buffer and as the total number of bytes one
// connection may send.
constexpr size_t kInputLimit = 8192;

Bytes ToBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Whole hours east of UTC of this machine's local time.
std::string LocalTimeZone() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Division truncates toward zero: an offset of 19800 seconds gives "5" and -12600 gives "-3".
  return std::to_string(local.tm_gmtoff / 3600);
}

// Yields one field more than there are dollar signs and keeps empty ones: "a$$b" gives "a", "",
// "b", and empty text gives one empty field.
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = text.find('$', start)) != std::string::npos; start = end + 1)
    fields.push_back(text.substr(start, end - start));
  fields.push_back(text.substr(start));
  return fields;
}

std::string Sha256Hex(const std::string& text) {
  uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return Crypt::HexEncode(Bytes(digest, digest + sizeof digest));
}

// Hashes the salt followed directly by the password. The size test comes first because
// CRYPTO_memcmp reads the given length from both operands; its running time does not depend on
// where they differ.
bool PasswordMatches(const DevLoginServer::Account& account, const std::string& password) {
  const std::string hash = Sha256Hex(account.salt + password);
  return hash.size() == account.sha256.size() &&
         CRYPTO_memcmp(hash.data(), account.sha256.data(), hash.size()) == 0;
}

// State common to all sessions, which hold it by reference, so it must outlive them. Without an
// accounts table, CheckToken accepts any user and password; an empty table refuses everyone.
struct Shared {
  DevLoginServer::Settings settings;
  DevLoginServer::LogLine log;
  std::optional<DevLoginServer::Accounts> accounts;
  int logins = 0;
};

// Sends a random challenge, then takes three lines in fixed order: the client's public key, a
// proof that both sides derived the same secret, and a token encrypted with that secret. step_
// only moves forward, and a refusal jumps straight to Done. Pending handlers hold shared_from_this
// references, which keep the session alive.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::ip::tcp::socket socket, int number, Shared& shared)
      : socket_(std::move(socket)), input_(kInputLimit), number_(number), shared_(shared) {}

  void Start() {
    std::error_code ignored;
    const auto peer = socket_.remote_endpoint(ignored);
    challenge_ = Crypt::RandomKey();
    Log(fmt::format("connected from {0}:{1}, challenge sent", peer.address().to_string(), peer.port()));
    Write(Crypt::Base64Encode(challenge_) + "\n");
    ReadLine();
  }

 private:
  enum class Step { ClientKey, Proof, Token, Done };

  void Log(const std::string& line) {
    if (shared_.log) shared_.log(fmt::format("[login #{0}] {1}", number_, line));
  }

  void Write(std::string line) {
    // The text lives on the heap and is captured by the handler because async_write does not copy
    // its buffer, which must last until the write ends.
    auto text = std::make_shared<std::string>(std::move(line));
    asio::async_write(socket_, asio::buffer(*text),
                      [self = shared_from_this(), text](std::error_code, size_t) {});
  }

  void ReadLine() {
    asio::async_read_until(
        socket_, input_, '\n', [self = shared_from_this()](std::error_code error, size_t size) {
          // Counts over the whole connection, not per line: a total of 8192 bytes is still
          // accepted, and a line that takes it past that closes the socket.
          self->received_ += size;
          if (error || self->received_ > kInputLimit) {
            // not_found means the buffer filled up without a newline, so it is reported as the
            // limit rather than as a lost connection.
            self->Log(error && error != asio::error::not_found ? "connection closed"
                                                               : "input limit reached, connection closed");
            std::error_code ignored;
            self->socket_.close(ignored);
            return;
          }
          // size includes the newline, hence the -1: for "abc\n" it is 4 and the line is "abc".
          // The buffer may already hold bytes of later lines, so only size bytes are consumed.
          std::string line(asio::buffers_begin(self->input_.data()),
                           asio::buffers_begin(self->input_.data()) + static_cast<std::ptrdiff_t>(size) - 1);
          self->input_.consume(size);
          self->Handle(line);
          // Reading goes on after Done as well, with lines dropped by Handle, so the connection
          // stays open until the client closes it or the limit is reached.
          self->ReadLine();
        });
  }

  void Reject(const std::string& why) {
    Log(why + ", answered 401");
    Write("401 Unauthorized\n");
    step_ = Step::Done;
  }

  // Turns the decoder's exception into an empty optional, letting each step choose its own
  // rejection message.
  static std::optional<Bytes> Decode(const std::string& line) {
    try {
      return Crypt::Base64Decode(line);
    } catch (const std::invalid_argument&) {
      return std::nullopt;
    }
  }

  void Handle(const std::string& line) {
    if (step_ == Step::Done) return;
    // Checked before decoding because Base64Decode skips carriage returns and would let such a
    // line through.
    if (!line.empty() && line.back() == '\r') return Reject("line ends in a carriage return");
    const auto value = Decode(line);
    switch (step_) {
      case Step::ClientKey: {
        if (!value || value->size() != 8 || *value == Bytes(8)) return Reject("client key is not 8 bytes");
        // The server's private key is needed only here: the secret is the client's value raised to
        // it, and the reply is G raised to it, from which the client can derive the same secret.
        const Bytes serverKey = Crypt::RandomKey();
        secret_ = Crypt::DHSecret(*value, serverKey);
        Write(Crypt::Base64Encode(Crypt::DHExchange(serverKey)) + "\n");
        Log("key exchange answered");
        step_ = Step::Proof;
        return;
      }
      case Step::Proof:
        // The proof covers the challenge as well as the secret, so an answer computed for another
        // connection's challenge does not match.
        if (!value || *value != Crypt::HMAC64(challenge_, secret_)) return Reject("proof rejected");
        Log("proof accepted");
        step_ = Step::Token;
        return;
      case Step::Token:
        return CheckToken(value);
      case Step::Done:
        return;
    }
  }

  void CheckToken(const std::optional<Bytes>& value) {
    Bytes plain;
    try {
      // Thrown into the handler below so that bad Base64 and a failed decryption get the same
      // answer.
      if (!value) throw std::invalid_argument("not Base64");
      plain = Crypt::DesDecode(secret_, *value);
    } catch (const std::invalid_argument&) {
      return Reject("token does not decrypt");
    }
    std::vector<std::string> fields;
    // The decrypted text is split before decoding, as each field is Base64 on its own and that
    // alphabet has no dollar sign.
    for (const auto& field : SplitFields(std::string(plain.begin(), plain.end()))) {
      const auto decoded = Decode(field);
      if (!decoded) return Reject("token decrypts but its fields are not Base64");
      fields.emplace_back(decoded->begin(), decoded->end());
    }
    // Exactly six separators are required, though only field 0, the user, and field 1, the
    // password, are used below.
    if (fields.size() != 7) return Reject("token does not have seven fields");
    if (const auto& accounts = shared_.accounts) {
      const auto account = accounts->find(fields[0]);
      if (account == accounts->end()) return Reject(fmt::format("no account '{0}'", fields[0]));
      if (!PasswordMatches(account->second, fields[1]))
        return Reject(fmt::format("wrong password for '{0}'", fields[0]));
    }
    // Incremented after all checks, so rejected tokens use up no number; the first accepted login
    // gets 1.
    const int subid = ++shared_.logins;
    const auto& s = shared_.settings;
    // The fields are joined in plain form and encoded once as a whole, unlike the token's. The
    // 8-byte secret becomes 16 hex characters.
    const std::string result = fmt::format("{0}${1}${2}${3}${4}${5}", s.gateHost, s.gatePort, fields[0],
                                           Crypt::HexEncode(secret_), subid, LocalTimeZone());
    Write("200 " + Crypt::Base64Encode(ToBytes(result)) + "\n");
    Log(fmt::format("token accepted, answered 200 with gate {0}:{1}", s.gateHost, s.gatePort));
    step_ = Step::Done;
  }

  asio::ip::tcp::socket socket_;
  asio::streambuf input_;
  int number_;
  Shared& shared_;
  Step step_ = Step::ClientKey;
  size_t received_ = 0;
  Bytes challenge_;
  Bytes secret_;
};

}  // namespace

struct DevLoginServer::Impl {
  // Settings are moved into shared first, so the listener must read the host and port from there
  // and not from the parameter.
  Impl(Settings settings, LogLine log, std::optional<Accounts> accounts)
      : shared{std::move(settings), std::move(log), std::move(accounts)},
        listener(shared.settings.host, shared.settings.port,
                 [this](asio::ip::tcp::socket socket, int number) {
                   std::make_shared<Session>(std::move(socket), number, shared)->Start();
                 }) {}

  // Must stay above listener: members are built in declaration order and destroyed in reverse, and
  // the listener's callback uses shared.
  Shared shared;
  LoopbackListener listener;
};

DevLoginServer::Accounts DevLoginServer::LoadAccounts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error(
        fmt::format("cannot read the accounts file {0}: {1}", path, std::strerror(errno)));
  // Builds the exception without throwing it, so that each throw stays visible at its call site.
  const auto fail = [&](const std::string& why) {
    return std::runtime_error(fmt::format("the accounts file {0} {1}", path, why));
  };
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(in);
  } catch (const nlohmann::json::parse_error& e) {
    throw fail(fmt::format("is not JSON (at byte {0})", e.byte));
  }
  if (!json.is_object()) throw fail("must be an object of users");
  Accounts accounts;
  for (const auto& item : json.items()) {
    const std::string& user = item.key();
    const nlohmann::json& entry = item.value();
    const auto text = [&](const char* key) -> std::string {
      // The tests run in this order because operator[] on a const object requires the key to
      // exist.
      if (!entry.is_object() || !entry.contains(key) || !entry[key].is_string())
        throw fail(fmt::format("gives user '{0}' no \"{1}\" text", user, key));
      return entry[key].get<std::string>();
    };
    Account account{text("salt"), text("sha256")};
    // Lower case is required because PasswordMatches compares the hex text byte for byte;
    // SHA-256's 32 bytes make 64 digits.
    if (account.sha256.size() != 2 * SHA256_DIGEST_LENGTH ||
        account.sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw fail(fmt::format("gives user '{0}' a \"sha256\" that is not 64 lower-case hex digits", user));
    accounts.emplace(user, std::move(account));
  }
  return accounts;
}

DevLoginServer::DevLoginServer(Settings settings, LogLine log, std::optional<Accounts> accounts)
    : impl(std::make_unique<Impl>(std::move(settings), std::move(log), std::move(accounts))) {}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
DevLoginServer::~DevLoginServer() = default;

uint16_t DevLoginServer::Port() const {
  return impl->listener.Port();
}

std::string DevLoginServer::Address() const {
  return impl->listener.Address();
}

void DevLoginServer::Stop() {
  impl->listener.Stop();
}

}  // namespace Net
