// `velmora pack res` and `velmora serve content` as separate processes: a content set packed
// by the command, served by the command, extracted and updated by a LaunchManager.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "ContentTestSupport.h"
#include "content/DevContentServer.h"
#include "content/ThreadManager.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// A velmora process with its standard output (and error) on a pipe.
class Process {
 public:
  explicit Process(std::vector<std::string> args) {
    args.insert(args.begin(), VELMORA_BINARY);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    if (posix_spawn(&pid_, VELMORA_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // The next line of output; "" after the time limit or at the end.
  std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
        std::string line = buffered_.substr(0, nl);
        buffered_.erase(0, nl + 1);
        return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char chunk[4096];
      ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffered_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Everything until the process closes its output.
  std::string ReadAll() {
    std::string all = std::exchange(buffered_, "");
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(out_, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
    return all;
  }
  // The exit code, or -signal.
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

int RunVelmora(std::vector<std::string> args, std::string* output = nullptr) {
  Process process(std::move(args));
  std::string all = process.ReadAll();
  if (output) *output = all;
  return process.Wait();
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(VELMORA_BINARY)) GTEST_FAIL() << "build the velmora target first: " << VELMORA_BINARY;
  }
  void TearDown() override { ThreadManager::Instance()->Dispose(); }
};

TEST_F(CommandLineTest, PackResIsReproducibleAndRefusesNamesThatCannotBeContentFiles) {
  TempDir src;
  WriteFile(src / "ui/main.bundle", "ui");
  WriteFile(src / "a.bundle", std::string(100000, 'a'));
  TempDir first;
  TempDir second;
  std::string output;
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), first.Path(), "--res-version", "5", "--package-version", "2"},
                 &output),
      0)
      << output;
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), second.Path(), "--res-version", "5", "--package-version", "2"}),
      0);
  EXPECT_EQ(Snapshot(first.Path()), Snapshot(second.Path()));
  // Files that are not asset sources are copied as they are; the manifest is a bundle.
  const std::string manifest = ReadFile(first / "Android/Android");
  EXPECT_EQ(ReadFile(first / "Android/ui/main.bundle"), "ui");
  EXPECT_EQ(ReadFile(first / "res_version"),
            R"({"isExtractAll":true,"isDownloadAll":true,"files":{"a.bundle":")" +
                Md5Of(std::string(100000, 'a')) + R"(","ui/main.bundle":")" + Md5Of("ui") +
                R"(","Android":")" + Md5Of(manifest) + R"("},"packageVersion":2,"resVersion":5})");
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), first.Path(), "--res-version", "5", "--package-version", "2"},
                 &output),
      0);
  EXPECT_NE(output.find("0 files written"), std::string::npos) << output;

  WriteFile(src / "bad\\name", "x");
  TempDir refused;
  EXPECT_NE(RunVelmora({"pack", "res", src.Path(), refused.Path()}, &output), 0);
  EXPECT_NE(output.find("bad\\name"), std::string::npos) << output;
  EXPECT_TRUE(Snapshot(refused.Path()).empty());
  EXPECT_NE(RunVelmora({"pack", "res", src / "none", refused.Path()}), 0);
}

TEST_F(CommandLineTest, AnUpdateFromTheServeContentProcessFetchesExactlyTheChangedFiles) {
  TempDir resources;
  WriteFile(resources / "a.bundle", "bundle-a-1");
  WriteFile(resources / "maps/b.bundle", std::string(300000, 'b'));
  TempDir packaged;
  TempDir served;
  SetFiles scripts1{{{"Script", "script-manifest"}, {"l_main.sc", "main-1"}}};
  SetFiles scripts2{{{"Script", "script-manifest"}, {"l_main.sc", "main-2"}}};
  ASSERT_EQ(RunVelmora({"pack", "res", resources.Path(), packaged.Path(), "--res-version", "2"}), 0);
  WriteFile(packaged / "script_version", ScriptVersionText(21, scripts1));
  for (const auto& [name, bytes] : scripts1.files) WriteFile(packaged / ("Script/" + name), bytes);
  WriteFile(resources / "maps/b.bundle", std::string(300000, 'B'));
  ASSERT_EQ(RunVelmora({"pack", "res", resources.Path(), served.Path(), "--res-version", "3"}), 0);
  WriteFile(served / "script_version", ScriptVersionText(22, scripts2));
  for (const auto& [name, bytes] : scripts2.files) WriteFile(served / ("Script/" + name), bytes);

  Process server({"serve", "content", served.Path(), "--port", "0"});
  ASSERT_TRUE(server.Started());
  std::smatch match;
  std::string line = server.ReadLine();
  ASSERT_TRUE(std::regex_match(line, match, std::regex("serving (.*) at (http://127\\.0\\.0\\.1:[0-9]+)/")))
      << line;
  EXPECT_EQ(match[1], served.Path());
  std::string url = match[2];

  TempDir persistent;
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  game.Launch().CheckExtractResource(res.Callback());
  ASSERT_TRUE(game.StepUntil([&] { return res.Has("200"); }));
  EXPECT_EQ(res.seen,
            (std::vector<std::string>{"res_version", "Android", "script_version", "Script", "200"}));
  Statuses update;
  game.Launch().CheckUpdate(url, update.Callback(), 3, 22);
  ASSERT_TRUE(game.StepUntil([&] { return update.Has("200") || res.seen.size() > 5; }));
  EXPECT_EQ(update.seen,
            (std::vector<std::string>{"Update resource...", kDownloading + "maps/b.bundle",
                                      persistent / "Android/maps/b.bundle", "Update script...",
                                      kDownloading + "l_main.sc", persistent / "Script/l_main.sc", "200"}));
  EXPECT_EQ(ReadFile(persistent / "Android/maps/b.bundle"), std::string(300000, 'B'));
  EXPECT_EQ(ReadFile(persistent / "res_version"), [&] {
    ResVersionData expected;
    expected.FromText(ReadFile(served / "res_version"));
    return expected.ToText();
  }());

  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(CommandLineTest, ServeContentEndsCleanlyOnInterrupt) {
  TempDir served;
  Process server({"serve", "content", served.Path()});
  ASSERT_NE(server.ReadLine().find("serving "), std::string::npos);
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(CommandLineTest, ServeContentRefusesAMissingFolderAndABadPort) {
  std::string output;
  EXPECT_NE(RunVelmora({"serve", "content", "/nonexistent/content"}, &output), 0);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
  EXPECT_EQ(RunVelmora({"serve", "content", "/tmp", "--port", "70000"}), 1);
}

TEST_F(CommandLineTest, ServeContentRefusesABusyPort) {
  TempDir served;
  DevContentServer first(served.Path());
  std::string output;
  EXPECT_EQ(RunVelmora({"serve", "content", served.Path(), "--port", std::to_string(first.Port())}, &output),
            1);
  EXPECT_NE(output.find("Address already in use"), std::string::npos) << output;
}

}  // namespace
