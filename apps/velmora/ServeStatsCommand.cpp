// velmora serve stats: the development statistics server on loopback.

#include <iostream>
#include <mutex>

#include "ArgParser.h"
#include "Commands.h"
#include "StopSignal.h"
#include "platform/DevStatsServer.h"

namespace cli {

// Parses the options, then either lists the stored requests or runs the server until a stop
// signal. Numbers arrive as text, so an empty status or count means the option was not given.
int ServeStatsCommand(const Args& args) {
  std::string port = "8001", db = "stats.db", status, count;
  bool list = false;
  ArgParser parser(
      "serve stats",
      "Serves the statistics endpoints POST /stat.Events/PlayerEvent and /google/platform.Auth/Token "
      "on 127.0.0.1 until stopped (Ctrl-C). Every request is stored in an SQLite database and printed.");
  parser.Option("--port", &port, "port to listen on; 0 lets the system pick one (default 8001)");
  parser.Option("--db", &db, "the SQLite database the requests are stored in (default stats.db)");
  parser.Option("--status", &status,
                "answer accepted requests with this HTTP status instead of 200, to test retries");
  parser.Option("--count", &count, "with --status: answer only the first N requests so, then 200");
  parser.Flag("--list", &list, "print the requests stored in the database and exit");
  parser.Epilog("The member \"secret\" of a body is stored and printed as \"<redacted>\". A body over " +
                std::to_string(StatsRequests::kMaxBodyBytes / 1024) +
                " KiB is answered 413, one nested deeper than " +
                std::to_string(StatsRequests::kMaxJsonDepth) + " levels 400; a client silent for " +
                std::to_string(DevStatsServer::kReadTimeoutSeconds) + " s is disconnected.");
  if (auto exit = parser.Parse(args)) return *exit;

  // Returns before the port, status and count are checked, since a listing uses the database path
  // alone.
  if (list) {
    for (const auto& record : DevStatsServer::ReadRecords(db))
      std::cout << DevStatsServer::Describe(record) << "\n";
    return 0;
  }
  DevStatsServer::Settings settings;
  settings.port = ParsePort(port, "--port");
  settings.databasePath = db;
  if (!status.empty()) {
    const long long code = ParseCount(status, "--status");
    if (code < 100 || code > 599)
      throw UsageError("--status must be an HTTP status, 100 to 599, not " + status);
    settings.answerStatus = static_cast<int>(code);
  }
  // A count limits the answers that --status changes, so it is refused alone.
  if (!count.empty()) {
    if (status.empty()) throw UsageError("--count needs --status");
    settings.answerCount = static_cast<int>(ParseCount(count, "--count"));
  }

  // Has to come before the server is built: threads inherit the signal mask of their creator, and
  // one that left SIGINT unblocked could take it and end the process before WaitForStopSignal
  // returns.
  BlockStopSignals();
  // Declared before the server, so it is destroyed after it; the callback holds a reference to it
  // and locks it, which keeps its lines and the listening line below whole.
  std::mutex output;
  DevStatsServer server(settings, [&](const std::string& line) {
    std::lock_guard lock(output);
    std::cout << line << std::endl;
  });
  {
    std::lock_guard lock(output);
    std::cout << "stats server listening on " << server.Address() << ", storing into " << db << std::endl;
  }
  WaitForStopSignal();
  server.Stop();
  return 0;
}

}  // namespace cli
