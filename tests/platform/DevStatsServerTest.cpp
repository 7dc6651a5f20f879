// The development statistics server on loopback, in process and as `velmora serve stats`:
// what it accepts and stores, the chosen answers for retry tests, and secrets kept out.

#include "platform/DevStatsServer.h"

#include <httplib.h>

#include "PlatformTestSupport.h"

using namespace platformtest;

namespace {

class DevStatsServerTest : public PlatformTest {
 protected:
  // Returns -1 when no HTTP answer came at all, so a failed connection cannot be mistaken for a
  // status. The call blocks until the answer is in, which keeps the requests of a test in order.
  int Post(const std::string& path, const std::string& body) {
    httplib::Client client(server->Address());
    auto answer = client.Post(path, body, "application/json");
    return answer ? answer->status : -1;
  }
};

TEST_F(DevStatsServerTest, StoresAndReportsEveryRequestWithTheSecretRedacted) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  // Port 0 lets the system pick a free port, which Address then gives to Post, so test runs do not
  // collide.
  server = std::make_unique<DevStatsServer>(DevStatsServer::Settings{0, (dir / "stats.db").string()},
                                            [&](const std::string& line) {
                                              // The server handles requests away from the test
                                              // thread, so the lines are guarded here and again
                                              // when they are read below.
                                              std::lock_guard lock(linesLock);
                                              lines.push_back(line);
                                            });
  EXPECT_EQ(Post("/stat.Events/PlayerEvent", R"({"event_name":"stage_3","event_time":1700000000})"), 200);
  EXPECT_EQ(Post("/google/platform.Auth/Token", R"({"id":"abc","secret":"hunter2","token":""})"), 200);
  EXPECT_EQ(Post("/stat.Events/PlayerEvent", R"({"event_name":"broken)"), 400);
  EXPECT_EQ(Post("/elsewhere", "{}"), 404);

  const auto records = server->Records();
  // Four requests were sent, but the unknown path is answered with 404 and leaves no record and no
  // log line.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].body, R"({"event_name":"stage_3","event_time":1700000000})");
  EXPECT_EQ(records[1].body, R"({"id":"abc","secret":"<redacted>","token":""})");
  EXPECT_EQ(records[2].status, 400);
  // A body that does not parse cannot have its secret field redacted, so the record keeps the 400
  // without the text that was sent.
  EXPECT_EQ(records[2].body.find("broken"), std::string::npos);
  std::lock_guard lock(linesLock);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            R"(POST /google/platform.Auth/Token {"id":"abc","secret":"<redacted>","token":""} -> 200)");
  for (const auto& line : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos);
}

TEST_F(DevStatsServerTest, AChosenStatusAnswersTheFirstRequestsThenTwoHundred) {
  StartServer(503, 2);
  std::vector<int> answers;
  for (int i = 0; i < 4; ++i) answers.push_back(Post("/stat.Events/PlayerEvent", R"({"event_name":"e"})"));
  // With a status of 503 and a count of 2, requests one and two get 503, and three and four get
  // 200.
  EXPECT_EQ(answers, (std::vector<int>{503, 503, 200, 200}));
  EXPECT_EQ(server->Records().at(1).status, 503);
}

TEST_F(DevStatsServerTest, TheCommandListsTheStoredRequestsAndChecksItsArguments) {
  StartServer();
  Post("/stat.Events/PlayerEvent", R"({"event_name":"level_up","event_time":1})");
  // Ends the server before the command opens the same database, so the listing can only come from
  // what was stored on disk.
  server.reset();
  int code = 0;
  EXPECT_EQ(RunVelmora({"serve", "stats", "--list", "--db", (dir / "stats.db").string()}, &code, true),
            "POST /stat.Events/PlayerEvent {\"event_name\":\"level_up\",\"event_time\":1} -> 200\n");
  EXPECT_EQ(code, 0);
  EXPECT_NE(RunVelmora({"serve", "stats", "--help"}, &code, true).find("--status"), std::string::npos);
  EXPECT_EQ(code, 0);
  // A count without a status has no answer to repeat, so it is refused; 42 below is refused
  // because HTTP statuses have three digits. Both must also end with a nonzero exit code.
  EXPECT_NE(RunVelmora({"serve", "stats", "--count", "2"}, &code, true).find("--count needs --status"),
            std::string::npos);
  EXPECT_NE(code, 0);
  EXPECT_NE(
      RunVelmora({"serve", "stats", "--status", "42"}, &code, true).find("--status must be an HTTP status"),
      std::string::npos);
  EXPECT_NE(code, 0);
}

}  // namespace
