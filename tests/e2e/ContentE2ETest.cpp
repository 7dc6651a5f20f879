// The example game's content flow through `velmora run`, as its scripts report it: extraction
// and update from the content server run by `velmora run` itself, a second run that downloads
// nothing, a separately started `velmora serve content` that delivers one changed file, and a
// game that goes on with its packaged content when no server is usable, an update from a plain
// nginx static server, and repacking over a data folder that is used again.

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/LoopbackPorts.h"
#include "support/TestCertificates.h"
#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

const fs::path kExample = VELMORA_EXAMPLE_GAME;
const fs::path kExampleSource = fs::path(VELMORA_SOURCE_DIR) / "examples/railway";
const std::string kDownloading = "Downloading\xEF\xBC\x9A";  // U+FF1A, the full-width colon
const std::string kUpdateFailed = "Update Failed\xEF\xBC\x9A";
const std::string kServerNotice =
    "[railway] notice: timetable update: the Northern line runs every 20 minutes";
const std::string kPackagedNotice = "[railway] notice: timetable of the packaged build";

// The statuses the loading panel logged for one callback ("extract" or "update"), in order.
std::vector<std::string> Statuses(const std::string& out, const std::string& callback) {
  const std::string prefix = "[railway] " + callback + ": ";
  std::vector<std::string> statuses;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix)) statuses.push_back(line.substr(prefix.size()));
  return statuses;
}

nlohmann::ordered_json ReadVersion(const fs::path& path) {
  return nlohmann::ordered_json::parse(ReadFile(path));
}

// The update statuses of a data folder that holds the version files of content folder `from`
// when the server holds content folder `to`: every file of the server's lists whose MD5
// differs, in list order, resources first.
std::vector<std::string> ExpectedUpdate(const fs::path& from, const fs::path& to, const fs::path& data) {
  struct Set {
    const char* version;
    const char* folder;
    const char* phase;
  };
  std::vector<std::string> statuses;
  for (const auto& [version, folder, phase] : {Set{"res_version", "Android", "Update resource..."},
                                               Set{"script_version", "Script", "Update script..."}}) {
    statuses.push_back(phase);
    const auto known = ReadVersion(from / version)["files"];
    const auto listed = ReadVersion(to / version)["files"];
    for (const auto& [name, md5] : listed.items()) {
      if (known.contains(name) && known[name] == md5) continue;
      statuses.push_back(kDownloading + name);
      statuses.push_back(data.string() + "/" + folder + "/" + name);
    }
  }
  statuses.push_back("200");
  return statuses;
}

std::vector<std::string> Downloads(const std::vector<std::string>& statuses) {
  std::vector<std::string> names;
  for (const auto& s : statuses)
    if (s.starts_with(kDownloading)) names.push_back(s.substr(kDownloading.size()));
  return names;
}

// Every regular file under root (relative name → bytes).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  return files;
}

// The content sets of a data folder: without the platform services' records, which every run
// adds to, and without the checked downloads that a failed update leaves staged for the next.
std::map<std::string, std::string> ContentOf(const fs::path& data) {
  auto files = Snapshot(data);
  for (const char* record : {"analytics.jsonl", "cloud_saves.db", "notifications.jsonl", "stats.db"})
    files.erase(record);
  std::erase_if(files, [](const auto& file) { return file.first.find(".staging/") != std::string::npos; });
  return files;
}

// nginx serving `site` on a loopback port with a configuration of its own in `scratch`, as a
// static host or CDN origin would: files with their lengths, no compression, version files
// never cached; over HTTPS with the given certificate when there is one. Stopped when the
// object goes.
class NginxServer {
 public:
  static std::string Binary() {
    for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
      if (access(path, X_OK) == 0) return path;
    return {};
  }

  NginxServer(const fs::path& site, const Scratch& scratch,
              std::optional<testsupport::TestCa::Issued> tls = std::nullopt)
      : tls_(std::move(tls)) {
    const fs::path home = scratch / ("nginx-" + std::to_string(++instances_));
    fs::create_directories(home / "temp");
    // A few tries: the free port found may be taken before nginx binds it.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
      // An ephemeral loopback port, free again once the refusing port that held it goes.
      const int port = testsupport::RefusingPort().Port();
      WriteFile(home / "nginx.conf", Config(home, site, port));
      std::vector<std::string> words{Binary(),
                                     "-p",
                                     home.string(),
                                     "-c",
                                     (home / "nginx.conf").string(),
                                     "-e",
                                     (home / "error.log").string()};
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      if (posix_spawn(&pid_, words[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = 0;
        break;
      }
      if (WaitUntilListening(port))
        port_ = port;
      else
        Stop();
    }
    if (port_ == 0) ADD_FAILURE() << "nginx did not start: " << ReadFile(home / "error.log");
  }
  ~NginxServer() { Stop(); }

  std::string Address() const {
    return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_);
  }
  bool Running() const { return port_ != 0; }

 private:
  std::string Config(const fs::path& home, const fs::path& site, int port) const {
    const std::string h = home.string();
    const std::string tls = tls_ ? " ssl;\n    ssl_certificate " + tls_->cert.string() +
                                       ";\n    ssl_certificate_key " + tls_->key.string()
                                 : "";
    return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + h + "/nginx.pid;\n" +
           "error_log " + h + "/error.log;\nevents { worker_connections 64; }\nhttp {\n" + "  access_log " +
           h + "/access.log;\n" + "  client_body_temp_path " + h + "/temp/body;\n  proxy_temp_path " + h +
           "/temp/proxy;\n" + "  fastcgi_temp_path " + h + "/temp/fastcgi;\n  uwsgi_temp_path " + h +
           "/temp/uwsgi;\n" + "  scgi_temp_path " + h + "/temp/scgi;\n" +
           "  default_type application/octet-stream;\n  gzip off;\n" +
           "  server {\n    listen 127.0.0.1:" + std::to_string(port) + tls + ";\n    root " + site.string() +
           ";\n" +
           "    location ~ ^/(res_version|script_version)$ { add_header Cache-Control \"no-cache\"; }\n" +
           "  }\n}\n";
  }

  // True once the port accepts connections; false when nginx ends first or after 10 s.
  bool WaitUntilListening(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return false;
      }
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(fd);
      if (up) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
  }

  std::optional<testsupport::TestCa::Issued> tls_;
  pid_t pid_ = 0;
  int port_ = 0;
  static inline int instances_ = 0;
};

class ContentE2ETest : public ::testing::Test {
 protected:
  Outcome Run(const fs::path& game, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"run", game.string(), "--data", data.string()};
    args.insert(args.end(), options.begin(), options.end());
    return RunVelmora(args);
  }

  // The example's resources, as the server has them, with the station notes changed to `stations`.
  fs::path ResourcesWithNewStations(const std::string& stations) {
    const fs::path res = scratch / "res";
    fs::copy(kExampleSource / "res", res, fs::copy_options::recursive);
    fs::copy(kExampleSource / "server-res", res,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteFile(res / "notes/stations.txt", stations);
    return res;
  }
  // A copy of the version files `site` serves now, to compare a later update with.
  fs::path KeepVersions(const fs::path& site) {
    const fs::path old = scratch / "old";
    fs::create_directories(old);
    for (const char* version : {"res_version", "script_version"}) fs::copy(site / version, old / version);
    return old;
  }
  // A run after `res` was packed over `site` (whose versions were `old`) fetched the station
  // notes alone and took the new resource version.
  void ExpectOnlyTheStationsDownloaded(const Outcome& run, const fs::path& old, const fs::path& site,
                                       const fs::path& res) {
    const auto update = Statuses(run.out, "update");
    EXPECT_EQ(update, ExpectedUpdate(old, site, data));
    EXPECT_EQ(Downloads(update), (std::vector<std::string>{"notes/stations.txt"}));
    EXPECT_EQ(ReadFile(data / "Android/notes/stations.txt"), ReadFile(res / "notes/stations.txt"));
    EXPECT_EQ(ReadFile(data / "res_version"), ReadFile(site / "res_version"));
  }

  Scratch scratch;
  const fs::path data = scratch / "data";
};

TEST_F(ContentE2ETest, AFreshRunExtractsThenDownloadsExactlyTheChangedFilesAndASecondRunNothing) {
  const Outcome first = Run(kExample);
  ASSERT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(Statuses(first.out, "extract"),
            (std::vector<std::string>{"res_version", "Android", "script_version", "Script", "200"}));
  const auto update = Statuses(first.out, "update");
  EXPECT_EQ(update, ExpectedUpdate(kExample / "packaged", kExample / "server", data));
  // The example's server holds a changed resource and a changed script.
  const auto downloads = Downloads(update);
  EXPECT_NE(std::find(downloads.begin(), downloads.end(), "notes/timetable.txt"), downloads.end())
      << first.out;
  EXPECT_NE(std::find(downloads.begin(), downloads.end(), "l_loading_notice.sc"), downloads.end())
      << first.out;
  // The game goes on with the server's scripts.
  EXPECT_TRUE(InOrder(first.out, {"[railway] Main() entered", "[railway] update: 200", kServerNotice,
                                  "[railway] game messages ready", "[railway] saving\n[railway] quit\n"}));
  EXPECT_EQ(first.err.find("[error]"), std::string::npos) << first.err;
  // The example ships no content key: one warning says that its updates are unsigned.
  const std::string unsigned_ = "content updates are taken unsigned";
  EXPECT_NE(first.err.find(unsigned_), std::string::npos) << first.err;
  EXPECT_EQ(first.err.find(unsigned_), first.err.rfind(unsigned_)) << first.err;

  // The data folder now holds the server's version files and files.
  for (const char* version : {"res_version", "script_version"})
    EXPECT_EQ(ReadFile(data / version), ReadFile(kExample / "server" / version)) << version;
  const std::string local = data.string() + "/";
  for (const auto& status : update) {
    if (!status.starts_with(local)) continue;
    const std::string rel = status.substr(local.size());
    EXPECT_EQ(ReadFile(data / rel), ReadFile(kExample / "server" / rel)) << rel;
  }

  const auto content = [this] { return ContentOf(data); };
  const auto before = content();
  const Outcome second = Run(kExample);
  ASSERT_EQ(second.exit, 0) << second.err;
  EXPECT_EQ(Statuses(second.out, "extract"), (std::vector<std::string>{"200"}));
  EXPECT_EQ(Statuses(second.out, "update"),
            (std::vector<std::string>{"Update resource...", "Update script...", "200"}));
  EXPECT_TRUE(InOrder(second.out, {kServerNotice, "[railway] game messages ready", "[railway] quit\n"}));
  EXPECT_EQ(content(), before);
}

TEST_F(ContentE2ETest, ASeparateContentServerDeliversJustTheChangedFile) {
  const fs::path served = scratch / "served";
  fs::copy(kExample / "server", served, fs::copy_options::recursive);
  // "serving DIR at http://127.0.0.1:PORT/": the base address for CheckUpdate is without the "/".
  ServeProcess server({"content", served.string()});
  const std::string address = server.Announced(" at (http://127\\.0\\.0\\.1:[0-9]+)/$")[1];
  ASSERT_FALSE(address.empty());
  const std::vector<std::string> atServer{"--set", "contentUrl=" + address};

  std::vector<std::string> logged = atServer;
  logged.insert(logged.end(), {"--log", "i"});
  const Outcome first = Run(kExample, logged);
  ASSERT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(Statuses(first.out, "update"), ExpectedUpdate(kExample / "packaged", served, data));
  EXPECT_EQ(first.err.find("content server at"), std::string::npos) << "no embedded server when one is set";

  // The user changes one resource and packs the server's resources again with a higher version.
  const fs::path res = ResourcesWithNewStations(
      "Ashford Junction\nBramble Cross\nCinder Quay\nDunmore Halt\nEskdale Sidings\n");
  const fs::path old = KeepVersions(served);
  const Outcome packed = RunVelmora({"pack", "res", res.string(), served.string(), "--res-version", "4"});
  ASSERT_EQ(packed.exit, 0) << packed.err;

  const Outcome second = Run(kExample, atServer);
  ASSERT_EQ(second.exit, 0) << second.err;
  ExpectOnlyTheStationsDownloaded(second, old, served, res);
  EXPECT_TRUE(InOrder(second.out, {"[railway] update: 200", kServerNotice, "[railway] game messages ready"}));
}

TEST_F(ContentE2ETest, WithoutAUsableServerTheGameGoesOnWithItsPackagedContent) {
  const fs::path unserved = scratch / "unserved";
  fs::copy(kExample, unserved, fs::copy_options::recursive);
  fs::remove_all(unserved / "server");
  const testsupport::RefusingPort refusing;
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.Port());
  struct Case {
    const char* what;
    fs::path game;
    std::vector<std::string> options;
    std::vector<std::string> extract;
    std::vector<std::string> update;
    std::string log;
  };
  const Case cases[] = {
      {"an unreachable server",
       kExample,
       {"--set", "contentUrl=" + closed},
       {"res_version", "Android", "script_version", "Script", "200", kUpdateFailed + closed + "/res_version"},
       {"Update resource..."},
       ""},
      {"no server folder and no address",
       unserved,
       {},
       {"res_version", "Android", "script_version", "Script", "200"},
       {},
       "[railway] no content server: playing the packaged content"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    const Outcome run = Run(c.game, c.options);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(Statuses(run.out, "extract"), c.extract);
    EXPECT_EQ(Statuses(run.out, "update"), c.update);
    EXPECT_NE(run.out.find(c.log), std::string::npos) << run.out;
    EXPECT_TRUE(InOrder(
        run.out, {kPackagedNotice, "[railway] game messages ready", "[railway] saving\n[railway] quit\n"}));
    // Only the package's version files and manifests are in the data folder.
    for (const char* version : {"res_version", "script_version"})
      EXPECT_EQ(ReadVersion(data / version)["files"], ReadVersion(c.game / "packaged" / version)["files"])
          << version;
    EXPECT_FALSE(fs::exists(data / "Script/l_loading_notice.sc"));
  }
}

// Publishes content folder `from` over the live folder `to` in the order that keeps every
// player's view whole: the files the version files list first, the version files last.
void Publish(const fs::path& from, const fs::path& to) {
  const std::set<std::string> versions{"res_version", "script_version"};
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path rel = fs::relative(entry.path(), from);
    if (!entry.is_regular_file() || versions.contains(rel.string())) continue;
    fs::create_directories((to / rel).parent_path());
    fs::copy_file(entry.path(), to / rel, fs::copy_options::overwrite_existing);
  }
  for (const auto& version : versions)
    fs::copy_file(from / version, to / version, fs::copy_options::overwrite_existing);
}

TEST_F(ContentE2ETest, TheExampleUpdatesFromAStaticNginxServer) {
  if (NginxServer::Binary().empty())
    GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
  const fs::path site = scratch / "site";
  fs::copy(kExample / "server", site, fs::copy_options::recursive);
  NginxServer nginx(site, scratch);
  ASSERT_TRUE(nginx.Running());
  const std::vector<std::string> atNginx{"--set", "contentUrl=" + nginx.Address()};

  const Outcome first = Run(kExample, atNginx);
  ASSERT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(Statuses(first.out, "update"), ExpectedUpdate(kExample / "packaged", site, data));
  EXPECT_TRUE(InOrder(first.out, {"[railway] update: 200", kServerNotice, "[railway] game messages ready"}));

  // One resource changes: packed into a copy of the site, then published over it.
  const fs::path res = ResourcesWithNewStations("Ashford Junction\nBramble Cross\nCinder Quay\n");
  const fs::path next = scratch / "next";
  fs::copy(site, next, fs::copy_options::recursive);
  const Outcome packed = RunVelmora({"pack", "res", res.string(), next.string(), "--res-version", "4"});
  ASSERT_EQ(packed.exit, 0) << packed.err;
  const fs::path old = KeepVersions(site);
  Publish(next, site);

  const Outcome second = Run(kExample, atNginx);
  ASSERT_EQ(second.exit, 0) << second.err;
  ExpectOnlyTheStationsDownloaded(second, old, site, res);
}

// Replaces the first `from` in a file, which must hold it.
void Edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadFile(file);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << file << " holds no " << from;
  WriteFile(file, text.replace(at, from.size(), to));
}

TEST_F(ContentE2ETest, RepackingOverAReusedDataFolderPlaysTheRepackedContent) {
  // A game of its own with no content server, and the sources to pack it from.
  const fs::path game = scratch / "game";
  fs::copy(kExample, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  const fs::path scripts = scratch / "scripts";
  const fs::path res = scratch / "res";
  fs::copy(kExampleSource / "scripts", scripts, fs::copy_options::recursive);
  fs::copy(kExampleSource / "res", res, fs::copy_options::recursive);
  const Outcome first = Run(game);
  ASSERT_EQ(first.exit, 0) << first.err;
  ASSERT_NE(first.out.find("[railway] trains: template Train_Red loaded"), std::string::npos) << first.out;

  // The same versions, new bytes: the extracted manifests now give other offsets than the
  // package's for the files still read from the package.
  const std::string entered = "Log(\"Main() entered on frame \" .. startFrame";
  Edit(scripts / "main.lua", entered, entered + " .. \" (repacked)\"");
  Edit(res / "Prefab/Train_Red.prefab", "{", "{ ");
  ASSERT_EQ(RunVelmora({"pack", "scripts", scripts.string(), (game / "packaged").string()}).exit, 0);
  ASSERT_EQ(
      RunVelmora({"pack", "res", res.string(), (game / "packaged").string(), "--res-version", "2"}).exit, 0);
  const Outcome second = Run(game);
  ASSERT_EQ(second.exit, 0) << second.err;
  EXPECT_EQ(Statuses(second.out, "extract"), (std::vector<std::string>{"200"}));
  EXPECT_NE(second.out.find(" (repacked)\n"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("[railway] trains: template Train_Red loaded"), std::string::npos) << second.out;
  EXPECT_EQ(second.err.find("[error]"), std::string::npos) << second.err;

  // A higher version than the extracted set's: that set is extracted again.
  Edit(scripts / "main.lua", "(repacked)", "(patch 30)");
  ASSERT_EQ(
      RunVelmora({"pack", "scripts", scripts.string(), (game / "packaged").string(), "--patch-version", "30"})
          .exit,
      0);
  const Outcome third = Run(game);
  ASSERT_EQ(third.exit, 0) << third.err;
  EXPECT_EQ(Statuses(third.out, "extract"), (std::vector<std::string>{"script_version", "Script", "200"}));
  EXPECT_NE(third.out.find(" (patch 30)\n"), std::string::npos) << third.out;
  EXPECT_EQ(ReadVersion(data / "script_version")["patchVersion"], 30);
  EXPECT_EQ(ReadFile(data / "Script/Script"), ReadFile(game / "packaged/Script/Script"));
}

// A game that ships its content key updates over HTTPS from nginx, with the certificate of a
// private CA: a set signed by that key goes in; a set changed on the way, signed by another key
// or not at all, or a server with a certificate for another name, ends the update with
// "Update Failed：" and leaves the content as it was.
TEST_F(ContentE2ETest, ASignedGameUpdatesOverHttpsOnlyWithItsOwnSignedSets) {
  if (NginxServer::Binary().empty())
    GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
  const testsupport::TestCa ca(scratch / "ca");
  const auto certificate = ca.Issue("content", "IP:127.0.0.1");
  const auto otherName = ca.Issue("other", "DNS:content.example.org");
  const fs::path key = scratch / "keys/content.key";
  fs::create_directories(key.parent_path());
  ASSERT_EQ(RunVelmora({"key", "new", key.string()}).exit, 0);
  const fs::path otherKey = scratch / "keys/other.key";
  ASSERT_EQ(RunVelmora({"key", "new", otherKey.string()}).exit, 0);

  // The game, trusting the key.
  const fs::path game = scratch / "game";
  fs::copy(kExample, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  fs::copy_file(key.string() + ".pub", game / "content.pub");
  auto description = nlohmann::ordered_json::parse(ReadFile(game / "game.json"));
  description["contentKeys"] = {"content.pub"};
  WriteFile(game / "game.json", description.dump());

  // The server's sets, packed and signed as the example's server folder is packed.
  const fs::path scripts = scratch / "scripts";
  fs::copy(kExampleSource / "scripts", scripts, fs::copy_options::recursive);
  fs::copy(kExampleSource / "server-scripts", scripts,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const fs::path res = ResourcesWithNewStations(ReadFile(kExampleSource / "res/notes/stations.txt"));
  const fs::path sites = scratch / "sites";
  const fs::path good = sites / "good";
  auto pack = [&](const fs::path& site, const fs::path& by, std::vector<std::string> scriptOptions) {
    std::vector<std::string> packScripts{"pack",        "scripts",         scripts.string(),
                                         site.string(), "--patch-version", "22"};
    if (!by.empty()) packScripts.insert(packScripts.end(), {"--sign", by.string()});
    packScripts.insert(packScripts.end(), scriptOptions.begin(), scriptOptions.end());
    const Outcome packed = RunVelmora(packScripts);
    ASSERT_EQ(packed.exit, 0) << packed.err;
    std::vector<std::string> packRes{"pack", "res", res.string(), site.string(), "--res-version", "3"};
    if (!by.empty()) packRes.insert(packRes.end(), {"--sign", by.string()});
    ASSERT_EQ(RunVelmora(packRes).exit, 0);
  };
  pack(good, key, {});
  ASSERT_TRUE(fs::exists(good / "res_version.sig") && fs::exists(good / "script_version.sig"));
  // The spoilt copies, each beside the good one.
  auto copyOf = [&](const std::string& name) {
    fs::copy(good, sites / name, fs::copy_options::recursive);
    return sites / name;
  };
  Edit(copyOf("tampered") / "script_version", "\"patchVersion\":22", "\"patchVersion\":23");
  const fs::path swapped = copyOf("swapped");
  fs::copy_file(swapped / "Script/l_main.sc", swapped / "Script/l_loading_notice.sc",
                fs::copy_options::overwrite_existing);
  pack(copyOf("other-key"), otherKey, {});
  fs::remove(copyOf("unsigned") / "res_version.sig");
  // Repacked at a new version without signing: the signature beside it is that of the last one.
  pack(copyOf("stale"), "", {"--patch-version", "23"});

  NginxServer nginx(sites, scratch, certificate);
  ASSERT_TRUE(nginx.Running());
  NginxServer misnamed(sites, scratch, otherName);
  ASSERT_TRUE(misnamed.Running());
  const std::vector<std::string> trustingTheCa{"--set", "caFile=" + ca.CertFile().string(), "--log", "e"};
  auto run = [&](const std::string& url) {
    std::vector<std::string> options{"--set", "contentUrl=" + url};
    options.insert(options.end(), trustingTheCa.begin(), trustingTheCa.end());
    return Run(game, options);
  };

  // The data folder before any update: the package's sets, extracted.
  const testsupport::RefusingPort refusing;
  ASSERT_EQ(run("https://127.0.0.1:" + std::to_string(refusing.Port())).exit, 0);
  const auto extracted = ContentOf(data);
  const fs::path kept = scratch / "extracted";
  fs::copy(data, kept, fs::copy_options::recursive);

  struct Case {
    const char* what;
    std::string url;
    std::string failed;  // the address after "Update Failed："
    std::string why;     // in the log
  };
  const std::string base = nginx.Address();
  const Case cases[] = {
      {"a tampered version file", base + "/tampered", base + "/tampered/script_version",
       "another version file"},
      {"a swapped script bundle", base + "/swapped", base + "/swapped/Script/l_loading_notice.sc", "differs"},
      {"a signature by another key", base + "/other-key", base + "/other-key/res_version", "does not trust"},
      {"a missing signature", base + "/unsigned", base + "/unsigned/res_version", "res_version.sig"},
      {"a stale signature", base + "/stale", base + "/stale/script_version", "another version file"},
      {"a certificate for another name", misnamed.Address() + "/good",
       misnamed.Address() + "/good/res_version", "certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::copy(kept, data, fs::copy_options::recursive);
    const Outcome failed = run(c.url);
    ASSERT_EQ(failed.exit, 0) << failed.err;
    const auto extract = Statuses(failed.out, "extract");
    ASSERT_FALSE(extract.empty());
    EXPECT_EQ(extract.back(), kUpdateFailed + c.failed) << failed.out;
    EXPECT_FALSE(InOrder(failed.out, {"[railway] update: 200"}));
    EXPECT_TRUE(InOrder(failed.out, {kPackagedNotice, "[railway] game messages ready"})) << failed.out;
    EXPECT_NE(failed.err.find(c.why), std::string::npos) << failed.err;
    EXPECT_EQ(ContentOf(data), extracted);
  }

  // The set as signed.
  fs::remove_all(data);
  fs::copy(kept, data, fs::copy_options::recursive);
  const Outcome updated = run(base + "/good");
  ASSERT_EQ(updated.exit, 0) << updated.err;
  EXPECT_EQ(Statuses(updated.out, "update"), ExpectedUpdate(kExample / "packaged", good, data));
  EXPECT_TRUE(
      InOrder(updated.out, {"[railway] update: 200", kServerNotice, "[railway] game messages ready"}));
  for (const char* version : {"res_version", "script_version"})
    EXPECT_EQ(ReadFile(data / version), ReadFile(good / version)) << version;
  EXPECT_EQ(updated.err.find("updates are taken unsigned"), std::string::npos) << updated.err;
}

}  // namespace
}  // namespace e2e
