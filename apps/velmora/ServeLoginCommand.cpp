// velmora serve login: the development login server on loopback.

#include <iostream>
#include <mutex>

#include "ArgParser.h"
#include "Commands.h"
#include "StopSignal.h"
#include "net/DevLoginServer.h"

namespace cli {

// Runs the login server until a stop signal arrives, logging each line it reports to standard
// output. The port, the game server address and the accounts file are all checked before the
// server is created, so a wrong argument ends the command without opening a port. After that the
// order is fixed: block the stop signals, create the server, announce it, wait, stop.
int ServeLoginCommand(const Args& args) {
  std::string port = "7000", gate = "127.0.0.1:7001", accounts;
  ArgParser parser(
      "serve login",
      "Serves the login handshake on 127.0.0.1 until stopped (Ctrl-C): challenge, key exchange, proof "
      "and token check, then a result naming the game server.");
  parser.Option("--port", &port, "port to listen on; 0 lets the system pick one (default 7000)");
  parser.Option("--gate", &gate, "HOST:PORT of the game server the result names (default 127.0.0.1:7001)");
  parser.Option("--accounts", &accounts,
                "JSON file of the accounts that may log in: {\"USER\": {\"salt\": \"S\", \"sha256\": "
                "\"HEX\"}, ...}, HEX being the SHA-256 of S followed by the password; a wrong user or "
                "password is answered 401 (default: any account logs in)");
  parser.Epilog(
      "The user is the request's openId, the password its auth. Each step is logged on standard output; "
      "keys, proofs, tokens, passwords and secrets never are.");
  if (auto exit = parser.Parse(args)) return *exit;

  Net::DevLoginServer::Settings settings;
  settings.port = ParsePort(port, "--port");
  // Splits at the last colon, so a host may contain colons itself: "::1:7001" gives the host "::1"
  // and the port text "7001". A text without a colon and one with an empty host, such as ":7001",
  // are refused.
  const auto colon = gate.rfind(':');
  if (colon == std::string::npos || colon == 0) throw UsageError("--gate must be HOST:PORT, not " + gate);
  settings.gateHost = gate.substr(0, colon);
  settings.gatePort = ParsePort(gate.substr(colon + 1), "--gate port");
  // The result sends clients to this port: 0, which listening takes as "any", names none.
  if (settings.gatePort == 0) throw UsageError("--gate port must be from 1 to 65535, not '0'");
  // No value means any account may log in. A loaded set with no entries is a different case: it
  // has a value and is announced below as "0 accounts".
  std::optional<Net::DevLoginServer::Accounts> known;
  if (!accounts.empty()) known = Net::DevLoginServer::LoadAccounts(accounts);

  BlockStopSignals();
  // Shared by the log callback and the announcement below, so that their lines do not mix; it is
  // declared before the server to outlive it.
  std::mutex output;
  Net::DevLoginServer server(
      settings,
      [&](const std::string& line) {
        std::lock_guard lock(output);
        std::cout << line << std::endl;
      },
      known);
  {
    std::lock_guard lock(output);
    std::cout << "login server listening on " << server.Address() << ", gate " << settings.gateHost << ":"
              << settings.gatePort
              << (known ? ", " + std::to_string(known->size()) + " accounts" : std::string(", any account"))
              << std::endl;
  }
  WaitForStopSignal();
  server.Stop();
  return 0;
}

}  // namespace cli
