// Content delivery against its floors, in the same run:
// - md5file on a 256 MB file against the system's `md5sum` on the same file (aim: at least
//   0.9x its throughput);
// - an update of N files of 8 KB from the development content server on loopback, frames
//   stepped uncapped, against one `curl` process fetching the same N URLs one after another
//   over one connection (aim: at most 2x its wall time), for N = 50, 500 and 5000;
// - the same update of a signed set by a game that trusts its key, which checks the version
//   files' signatures and the SHA-256 of every download on top of the MD5 (aim: at most 10%
//   more than the unsigned update);
// - reading a version file of 100,000 entries into its record against the JSON library's
//   plain parse of the same text (aim: at most 2x its time).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/ContentKeys.h"
#include "content/DevContentServer.h"
#include "content/LaunchManager.h"
#include "content/ThreadManager.h"
#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "formats/Md5.h"
#include "formats/VersionData.h"
#include "pack/SetSigner.h"

namespace fs = std::filesystem;

namespace {

// A folder under the system's temporary folder, removed at exit.
struct Scratch {
  fs::path root;
  Scratch() {
    // mkdtemp replaces the six X's in place, hence a writable string instead of a literal.
    std::string pattern = (fs::temp_directory_path() / "velmora-content-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Md5Of(const std::string& bytes) {
  Velmora::Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}

// Runs a program found through PATH, waits for it, and returns its exit status, or -1 if it did
// not exit normally. Waiting here makes a caller's timing cover the whole process.
int Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  // These pointers refer into args, which must stay unchanged until the spawn; the null pointer
  // ends the list.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is discarded; the program's error messages stay visible.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so rc is tested rather than errno.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const fs::path& BigFile() {
  // The static's initialiser writes the file once, on the first call, and both MD5 benchmarks then
  // read the same bytes. The stream closes as the lambda returns, so the file is flushed before a
  // caller gets its path.
  static fs::path path = [] {
    fs::path p = scratch().root / "big.bin";
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 random(7);
    // One MiB as 131072 words of 8 bytes, refilled and written 256 times.
    std::vector<uint64_t> block((1u << 20) / 8);
    for (int mb = 0; mb < 256; ++mb) {
      for (auto& word : block) word = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    return p;
  }();
  return path;
}

void BM_Md5File(benchmark::State& state) {
  const fs::path& file = BigFile();
  for (auto _ : state) benchmark::DoNotOptimize(Velmora::LaunchManager::md5file(file));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(file)));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Md5Sum(benchmark::State& state) {
  const fs::path& file = BigFile();
  for (auto _ : state)
    if (Spawn({"md5sum", file.string()}) != 0) state.SkipWithError("md5sum failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(file)));
}
// Wall time is needed because md5sum works in a child process, whose CPU time is not counted as
// this thread's.
BENCHMARK(BM_Md5Sum)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& LargeVersionText() {
  // Built once and shared, so the record reader and the plain parser get identical text. Hashing
  // the index gives each entry its own digest.
  static const std::string text = [] {
    Velmora::ResVersionData record;
    for (int i = 0; i < 100000; ++i) {
      Velmora::Md5 md5;
      md5.Update(std::to_string(i));
      record.files.Set("bundles/part" + std::to_string(i) + ".bundle", md5.HexDigest());
    }
    return record.ToText();
  }();
  return text;
}

void BM_VersionFileRead(benchmark::State& state) {
  const std::string& text = LargeVersionText();
  for (auto _ : state) {
    // A new record each time, so no iteration starts with entries from the one before.
    Velmora::ResVersionData record;
    record.FromText(text);
    benchmark::DoNotOptimize(record.files.size());
  }
  state.counters["entries"] = 100000;
}
BENCHMARK(BM_VersionFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainJsonParse(benchmark::State& state) {
  const std::string& text = LargeVersionText();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.counters["entries"] = 100000;
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// A packaged folder whose resource set lists N files with other MD5s, and a served folder
// with the N new files (8 KB each) at a higher version, signed when `key` is given; the
// script sets are equal.
struct UpdateContent {
  fs::path packaged;
  fs::path served;
  std::unique_ptr<Velmora::DevContentServer> server;
  // Paths relative to the served "Android" folder, from which BM_CurlFetch builds its URLs.
  std::vector<std::string> names;

  UpdateContent(int files, const Velmora::SigningKey* key) {
    // Size and signing both go into the folder name, as in "update500-signed", so that cached sets
    // do not overwrite each other.
    fs::path root = scratch().root / ("update" + std::to_string(files) + (key ? "-signed" : ""));
    packaged = root / "packaged";
    served = root / "served";
    Velmora::ResVersionData old, fresh;
    old.resVersion = 2;
    fresh.resVersion = 3;
    // Seeded with the file count, so the signed and unsigned sets of one size hold the same bytes.
    std::mt19937 random(files);
    for (int i = 0; i < files; ++i) {
      // At most 100 files share a folder: file 250 becomes "b2/f250.bundle".
      std::string name = "b" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bundle";
      std::string bytes(8192, '\0');
      for (auto& c : bytes) c = static_cast<char>(random());
      WriteFile(served / "Android" / name, bytes);
      fresh.files.Set(name, Md5Of(bytes));
      // Hashing the bytes with a suffix gives a digest unlike the fresh one, which marks the file
      // as changed. No old file is written, only its entry.
      old.files.Set(name, Md5Of(bytes + "old"));
      names.push_back(name);
    }
    // The manifest has the same digest in both sets, so it is not one of the N changed files.
    for (auto* set : {&old, &fresh}) set->files.Set("Android", Md5Of("manifest"));
    WriteFile(packaged / "Android/Android", "manifest");
    WriteFile(served / "Android/Android", "manifest");
    WriteFile(packaged / "res_version", old.ToText());
    WriteFile(served / "res_version", fresh.ToText());
    Velmora::ScriptVersionData scripts;
    scripts.patchVersion = 21;
    scripts.files.Set("Script", Md5Of("scripts"));
    for (const auto& dir : {packaged, served}) {
      WriteFile(dir / "script_version", scripts.ToText());
      WriteFile(dir / "Script/Script", "scripts");
    }
    // Signing follows the writing of the version files it is given, and only the served folder is
    // signed. The server starts last, on a finished folder.
    if (key) {
      pack::SetSigner::Sign(served, "res_version", "Android", *key);
      pack::SetSigner::Sign(served, "script_version", "Script", *key);
    }
    server = std::make_unique<Velmora::DevContentServer>(served.string());
  }
};

const Velmora::SigningKey& BenchKey() {
  // Generated once per process, so the key that signs a set is also the one RunUpdates trusts.
  static const Velmora::SigningKey key = Velmora::SigningKey::Generate();
  return key;
}

UpdateContent& Content(int files, bool signed_ = false) {
  static std::map<std::pair<int, bool>, std::unique_ptr<UpdateContent>> sets;
  // Operator [] inserts a null pointer for a new pair, which the next line fills. BM_Update and
  // BM_CurlFetch ask for the same unsigned pair and so fetch from the same server.
  auto& set = sets[{files, signed_}];
  if (!set) set = std::make_unique<UpdateContent>(files, signed_ ? &BenchKey() : nullptr);
  return *set;
}

// Times only the span from CheckUpdate to its "200"; resetting the world, building the scene and
// extracting happen with the clock paused.
void RunUpdates(benchmark::State& state, bool signed_) {
  const int files = static_cast<int>(state.range(0));
  UpdateContent& content = Content(files, signed_);
  Velmora::ContentKeys::Set(signed_ ? std::vector<Velmora::SigningKey>{BenchKey()}
                                    : std::vector<Velmora::SigningKey>{});
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::path persistent = scratch().root / "persistent";
    // Clears what the previous iteration downloaded; otherwise the next update would find the
    // files already there.
    fs::remove_all(persistent);
    engine::World::Get().Reset();
    engine::Application::SetFolders(
        {content.packaged.string(), persistent.string(), content.packaged.string()});
    engine::Player player(engine::Player::Settings{});
    auto object = engine::SceneObject::Create("Main");
    object->AddComponent<engine::Dispatcher>();
    auto* launch = object->AddComponent<Velmora::LaunchManager>();
    player.Step();
    bool extracted = false;
    launch->CheckExtractResource([&](const std::string& s) { extracted = extracted || s == "200"; });
    while (!extracted) player.Step();
    int downloaded = 0;
    bool done = false;
    state.ResumeTiming();

    launch->CheckUpdate(
        content.server->Address(),
        [&](const std::string& s) {
          if (s == "200") done = true;
          // A prefix test: a message that begins with the persistent folder's path counts as one
          // downloaded file.
          if (s.rfind(persistent.string(), 0) == 0) ++downloaded;
        },
        3, 21);
    while (!done) {
      player.Step();
      ++frames;
    }

    state.PauseTiming();
    // Guards the comparison: an update that reported "200" after fetching fewer or more than N
    // files would give a meaningless time.
    if (downloaded != files) state.SkipWithError("not every file was downloaded");
    // The callbacks hold references to this iteration's locals, so the world is reset before those
    // go out of scope.
    engine::World::Get().Reset();
    state.ResumeTiming();
  }
  state.counters["files"] = files;
  // Averaged over files and iterations: 1000 frames in 2 iterations of 50 files give 10.
  state.counters["frames/file"] =
      static_cast<double>(frames) / static_cast<double>(files) / static_cast<double>(state.iterations());
  // The trusted keys are global state, so they are cleared for whichever benchmark runs next.
  Velmora::ContentKeys::Set({});
}

void BM_Update(benchmark::State& state) {
  RunUpdates(state, false);
}
BENCHMARK(BM_Update)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SignedUpdate(benchmark::State& state) {
  RunUpdates(state, true);
}
BENCHMARK(BM_SignedUpdate)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFetch(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  UpdateContent& content = Content(files);
  fs::path out = scratch().root / "curl";
  fs::path config = scratch().root / ("curl" + std::to_string(files) + ".conf");
  {
    // The inner scope closes the stream, so the whole list is on disk before curl reads it. Each
    // url line is paired with the output line after it.
    std::ofstream list(config);
    for (const auto& name : content.names)
      list << "url = \"" << content.server->Address() << "/Android/" << name << "\"\noutput = \""
           << (out / name).string() << "\"\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    // With --fail an HTTP error gives a non-zero exit instead of a saved error page; --create-dirs
    // is needed because the output folder was just removed.
    if (Spawn({"curl", "--silent", "--fail", "--create-dirs", "--config", config.string()}) != 0)
      state.SkipWithError("curl failed");
  }
  state.counters["files"] = files;
}
// The same file counts as BM_Update, so the results can be compared pair by pair.
BENCHMARK(BM_CurlFetch)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
