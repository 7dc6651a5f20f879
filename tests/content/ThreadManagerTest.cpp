// The file worker against a real HTTP server on 127.0.0.1: completed downloads, progress
// texts, failed and stalled transfers, the receiver that the latest AddEvent set, and a
// worker started again after Dispose.

#include <gtest/gtest.h>

#include <set>

#include "ContentTestSupport.h"
#include "content/ThreadManager.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// Notifications one receiver got, with the threads they came on. The receiver shares the
// state, so a late notification never reaches a finished test's inbox.
struct Inbox {
  struct State {
    std::mutex mutex;
    // Notified after each push; WaitFor sleeps on it with the same mutex.
    std::condition_variable cv;
    std::vector<NotiData> received;
    std::set<std::thread::id> threads;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  ThreadManager::Receiver Receiver() {
    // Copies the shared pointer rather than capturing this, so the callback stays valid on another
    // thread even after the Inbox has been destroyed.
    return [state = state](NotiData data) {
      std::lock_guard lock(state->mutex);
      state->received.push_back(std::move(data));
      state->threads.insert(std::this_thread::get_id());
      state->cv.notify_all();
    };
  }
  // Waits for a notification of that name; returns its value ("" after the time limit).
  std::string WaitFor(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(state->mutex);
    std::string value;
    // The predicate scans the whole history, so a notification that came before this call counts
    // too and cannot be missed. With several of the same name, the value of the first is returned.
    state->cv.wait_for(lock, limit, [&] {
      for (const auto& n : state->received)
        if (n.evName == name) return value = n.evParam, true;
      return false;
    });
    return value;
  }
  // Returns a copy in order of arrival. It takes the state's mutex, so a caller must not already
  // hold it.
  std::vector<std::string> Names() {
    std::lock_guard lock(state->mutex);
    std::vector<std::string> names;
    for (const auto& n : state->received) names.push_back(n.evName);
    return names;
  }
};

// The checksum becomes a third parameter only when one is given; without it the event carries just
// url and target path.
ThreadEvent Download(const std::string& url, const std::string& path, const std::string& md5 = "") {
  ThreadEvent ev{NotiConst::UPDATE_DOWNLOAD, {url, path}};
  if (!md5.empty()) ev.evParams.push_back(md5);
  return ev;
}

class ThreadManagerTest : public ::testing::Test {
 protected:
  TempDir served;
  TempDir local;
  // 200003 bytes; the differing tail makes a lost ending show up in the comparison.
  std::string body = std::string(200000, 'x') + "end";
  TestServer& server = SharedServer();

  void SetUp() override {
    WriteFile(served / "f.bin", body);
    server.Reset(served.Path());
  }
  // The thread manager is one instance shared by all these tests, so each test disposes of its
  // worker and the next AddEvent starts afresh.
  void TearDown() override {
    server.Reset("");
    ThreadManager::Instance()->Dispose();
  }
};

TEST_F(ThreadManagerTest, DownloadCompletesOnTheTransferThreadAfterProgressReports) {
  Inbox inbox;
  std::string target = local / "f.bin";
  ThreadManager::Instance()->AddEvent(Download(server.Address() + "/f.bin", target, Md5Of(body)),
                                      inbox.Receiver());
  ASSERT_EQ(inbox.WaitFor(NotiConst::UPDATE_DOWNLOAD), target);
  EXPECT_EQ(ReadFile(target), body);
  // Names locks the inbox mutex itself, so it has to be called before the lock_guard below;
  // std::mutex is not recursive and the reverse order would deadlock.
  auto names = inbox.Names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names.back(), NotiConst::UPDATE_DOWNLOAD);
  for (size_t i = 0; i + 1 < names.size(); ++i) EXPECT_EQ(names[i], NotiConst::UPDATE_PROGRESS);
  std::lock_guard lock(inbox.state->mutex);
  EXPECT_EQ(inbox.state->threads.count(std::this_thread::get_id()), 0u);
  // With at least two names and only the last one a completion, the front entry is a progress
  // report, whose parameter is the speed text.
  EXPECT_NE(inbox.state->received.front().evParam.find(" kb/s"), std::string::npos);
}

TEST_F(ThreadManagerTest, SpeedTextHasTwoDecimals) {
  // Bytes over seconds over 1024: 2048 / 2 / 1024 = 1.00, and 1000 / 3 / 1024 = 0.3255, rounded to
  // 0.33. Zero seconds must give 0.00 instead of a division result.
  EXPECT_EQ(ThreadManager::SpeedText(2048, 2.0), "1.00 kb/s");
  EXPECT_EQ(ThreadManager::SpeedText(1000, 3.0), "0.33 kb/s");
  EXPECT_EQ(ThreadManager::SpeedText(0, 0), "0.00 kb/s");
}

TEST_F(ThreadManagerTest, FailedTransfersReportUpdateFailedAndLeaveNoFile) {
  // Has to stay well below the ten seconds WaitFor allows, or the stalled and silent cases would
  // run out of time before their failure is reported.
  StallTimeout shortStall(std::chrono::milliseconds(300));
  server.Override("/missing", TestServer::Status(404));
  server.Override("/error", TestServer::Status(500));
  server.Override("/cut", TestServer::Truncated(body));
  server.Override("/stalled", server.Stalled(body));
  server.Override("/silent", server.Silent());
  struct Case {
    std::string path;
    std::string md5;
  } cases[] = {
      {"/missing", ""}, {"/error", ""},  {"/cut", ""},
      {"/stalled", ""}, {"/silent", ""}, {"/f.bin", Md5Of("something else")},
  };
  for (const auto& c : cases) {
    Inbox inbox;
    // The index in the array, so targets run from out0 to out5. This needs c to be a reference; a
    // copy would have an unrelated address.
    std::string target = local / ("out" + std::to_string(&c - cases));
    ThreadManager::Instance()->AddEvent(Download(server.Address() + c.path, target, c.md5), inbox.Receiver());
    EXPECT_EQ(inbox.WaitFor(NotiConst::UPDATE_FAILED), target) << c.path;
    EXPECT_FALSE(fs::exists(target)) << c.path;
    for (const auto& name : inbox.Names()) EXPECT_NE(name, NotiConst::UPDATE_DOWNLOAD) << c.path;
  }
  Inbox refused;
  std::string target = local / "refused";
  // Kept out of the table because the loop puts the test server's address before each path, and
  // here no connection should come about at all.
  ThreadManager::Instance()->AddEvent(Download("http://127.0.0.1:1/f.bin", target), refused.Receiver());
  EXPECT_EQ(refused.WaitFor(NotiConst::UPDATE_FAILED), target);
}

TEST_F(ThreadManagerTest, ListedMd5MayBeUpperCaseAndLengthMayBeUnknown) {
  server.Override("/chunked", TestServer::Chunked(body));
  std::string upper = Md5Of(body);
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* path : {"/f.bin", "/chunked"}) {
    Inbox inbox;
    // Skips the leading slash: "/chunked" gives "ok-chunked".
    std::string target = local / (std::string("ok-") + (path + 1));
    ThreadManager::Instance()->AddEvent(Download(server.Address() + path, target, upper), inbox.Receiver());
    EXPECT_EQ(inbox.WaitFor(NotiConst::UPDATE_DOWNLOAD), target) << path;
    EXPECT_EQ(ReadFile(target), body) << path;
  }
}

TEST_F(ThreadManagerTest, NotificationsGoToTheLatestReceiver) {
  // The answer is held back until Release, so the second AddEvent can replace the receiver before
  // the first download has anything to report.
  server.Override("/held", server.Held(body));
  Inbox first;
  Inbox second;
  std::string target = local / "held";
  ThreadManager::Instance()->AddEvent(Download(server.Address() + "/held", target), first.Receiver());
  // The unknown key is taken off the queue and does nothing else.
  ThreadManager::Instance()->AddEvent(ThreadEvent{"Unknown", {"x", local / "never"}}, second.Receiver());
  ASSERT_TRUE(server.WaitForRequest("/held"));
  server.Release();
  EXPECT_EQ(second.WaitFor(NotiConst::UPDATE_DOWNLOAD), target);
  EXPECT_TRUE(first.Names().empty());
  EXPECT_FALSE(fs::exists(local / "never"));
}

TEST_F(ThreadManagerTest, AnItemAfterDisposeStartsTheWorkerAgain) {
  for (int round = 0; round < 3; ++round) {
    Inbox inbox;
    std::string target = local / ("round" + std::to_string(round));
    ThreadManager::Instance()->AddEvent(Download(server.Address() + "/f.bin", target), inbox.Receiver());
    EXPECT_EQ(inbox.WaitFor(NotiConst::UPDATE_DOWNLOAD), target) << round;
    ThreadManager::Instance()->Dispose();
  }
}

TEST(HttpClientTest, SequentialRequestsReuseOneConnection) {
  TempDir served;
  WriteFile(served / "v", "version");
  TestServer& server = SharedServer();
  server.Reset(served.Path());
  for (int i = 0; i < 10; ++i) {
    std::promise<HttpClient::Result> done;
    HttpClient::Get().Fetch(server.Address() + "/v",
                            [&](HttpClient::Result r) { done.set_value(std::move(r)); });
    // Blocks until the callback has delivered, which keeps the promise it captures by reference
    // alive and makes the requests strictly sequential.
    auto result = done.get_future().get();
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.body, "version");
  }
  auto ports = server.RemotePorts();
  // Connections open at the same time have different client ports, so a single distinct port over
  // ten requests means that one connection served them.
  EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 1u);
}

TEST(HttpClientTest, OnlyHttpAddressesAreFetched) {
  std::promise<HttpClient::Result> done;
  HttpClient::Get().Fetch("file:///etc/hostname",
                          [&](HttpClient::Result r) { done.set_value(std::move(r)); });
  // A refused address must still be answered through the callback; otherwise this get would never
  // return.
  auto result = done.get_future().get();
  EXPECT_FALSE(result.Ok());
  EXPECT_TRUE(result.body.empty());
}

}  // namespace
