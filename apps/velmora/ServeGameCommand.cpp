// velmora serve game: the development game server on loopback.

#include <iostream>
#include <mutex>

#include "ArgParser.h"
#include "Commands.h"
#include "StopSignal.h"
#include "net/DevGameServer.h"

namespace cli {

// Runs the echo server until a stop signal arrives, printing its log lines and its address to
// standard output.
int ServeGameCommand(const Args& args) {
  std::string port = "7001";
  ArgParser parser(
      "serve game",
      "Serves game frames on 127.0.0.1 until stopped (Ctrl-C): each frame (a 2-byte big-endian length, "
      "then the payload) is echoed back.");
  parser.Option("--port", &port, "port to listen on; 0 lets the system pick one (default 7001)");
  if (auto exit = parser.Parse(args)) return *exit;

  Net::DevGameServer::Settings settings;
  settings.port = ParsePort(port, "--port");

  BlockStopSignals();
  // Declared before the server, so it is destroyed after it and outlives the callback that refers
  // to it.
  std::mutex output;
  Net::DevGameServer server(settings, [&](const std::string& line) {
    std::lock_guard lock(output);
    std::cout << line << std::endl;
  });
  {
    // The inner block frees the lock before the wait below; held longer, it would block each log
    // callback until shutdown.
    std::lock_guard lock(output);
    std::cout << "game server listening on " << server.Address() << std::endl;
  }
  WaitForStopSignal();
  server.Stop();
  return 0;
}

}  // namespace cli
