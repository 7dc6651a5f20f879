// velmora serve content: the development content server over a folder, on loopback.

#include <iostream>

#include "ArgParser.h"
#include "Commands.h"
#include "StopSignal.h"
#include "content/DevContentServer.h"

namespace cli {

// Serves one folder over HTTP until SIGINT or SIGTERM arrives, then stops the server and returns
// 0.
int ServeContentCommand(const Args& args) {
  std::string dir, port = "0";
  ArgParser parser("serve content", "Serves the files of DIR over HTTP on 127.0.0.1 until stopped (Ctrl-C).");
  parser.Positional("DIR", &dir, "the content folder: res_version, script_version, Android/, Script/");
  parser.Option("--port", &port, "port to listen on; 0 lets the system pick one (default 0)");
  parser.Epilog(
      "Answers GET and HEAD with the file under DIR at the request's path, 404 for a missing\n"
      "file, 403 for a path that would leave DIR. Prints \"serving DIR at http://127.0.0.1:PORT/\";\n"
      "that address without the last \"/\" is the base address to pass to CheckUpdate. A port that\n"
      "another program listens on is refused (exit 1).");
  if (auto exit = parser.Parse(args)) return *exit;

  const uint16_t portNumber = ParsePort(port, "--port");
  // Threads inherit the signal mask of their creator, so blocking has to precede the server; a
  // thread with the signals unblocked could take one, and its default action would end the process
  // before Stop.
  BlockStopSignals();
  Velmora::DevContentServer server(dir, portNumber);
  // std::endl flushes, so a program reading this output through a pipe gets the address at once.
  std::cout << "serving " << dir << " at " << server.Address() << "/" << std::endl;
  WaitForStopSignal();
  server.Stop();
  return 0;
}

}  // namespace cli
