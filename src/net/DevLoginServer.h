#pragma once
// Net::DevLoginServer: a development login server on loopback that speaks the server side of
// the login line protocol (see EventManager.h): it sends a challenge, answers the key exchange,
// checks the HMAC64 proof and the DES token (seven "$"-separated Base64 fields), and replies
//   "200 " + Base64(gate$port$uid$secret-hex$subid$timezone)
// A failed step (a client value that is not 8 bytes, a wrong proof, a token that does not
// decrypt or parse, a line ending in a carriage return) is answered at once with
// "401 Unauthorized". With accounts, the token's openId must name one of them and its auth be
// that account's password; without, any account logs in. Like a real login server it keeps the connection
// open after answering and reads at most 8 KiB from a connection. It logs each step, never a key, proof,
// token or secret. It runs on a thread of its own until stopped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Net {

class DevLoginServer {
 public:
  using LogLine = std::function<void(const std::string&)>;

  // Users and their passwords, each kept as a salt and the SHA-256 of the salt followed by the
  // password (lower-case hex), never the password itself. The file is a JSON object:
  //   { "1001": { "salt": "x7", "sha256": "<hex>" }, ... }
  struct Account {
    std::string salt;
    std::string sha256;
  };
  using Accounts = std::map<std::string, Account>;
  // Throws std::runtime_error naming the file and what is wrong with it.
  static Accounts LoadAccounts(const std::string& path);

  struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 0;  // 0: the system picks one
    std::string gateHost = "127.0.0.1";
    uint16_t gatePort = 7001;
  };

  // Listens at once; throws std::runtime_error when the address cannot be bound. Without
  // `accounts` any account logs in.
  DevLoginServer(Settings settings, LogLine log, std::optional<Accounts> accounts = std::nullopt);
  ~DevLoginServer();

  DevLoginServer(const DevLoginServer&) = delete;
  DevLoginServer& operator=(const DevLoginServer&) = delete;

  uint16_t Port() const;
  // host:port of the listening socket.
  std::string Address() const;
  // Closes every connection and ends the server's thread.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace Net
