// velmora test: plays every timeline of a game's tests/ folder as a deterministic strict run and
// compares the screens it captures with the expected images beside it.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ArgParser.h"
#include "Commands.h"
#include "GameRunner.h"
#include "engine/ImageComparison.h"
#include "pack/FileWriter.h"

extern char** environ;

namespace fs = std::filesystem;

namespace cli {
namespace {

constexpr const char* kTestEpilog =
    "A test is a timeline tests/NAME.txt (see velmora run --help) and, optionally, tests/NAME.args:\n"
    "more velmora run arguments, such as --capture 190=station.png --set timeOfDay=night, and\n"
    "--tolerance LEVELS,SHARE for its captures (default 12,0.005: a channel may differ by 12\n"
    "levels, and by more in 0.5% of the pixels). Each runs as velmora run --fast --strict with a\n"
    "fresh data folder; a capture named FILE.png is compared with tests/FILE.png. When a\n"
    "comparison fails, tests/FILE.actual.png holds the capture and tests/FILE.diff.png the\n"
    "pixels that differ in red. --update writes the captures over the expected images instead.\n"
    "Ends with \"N passed, N failed\"; exit 1 when any failed.";

// The result of one timeline. An empty failures list is what passing means; the console output,
// the JUnit file and the exit code all go by it.
struct TestCase {
  std::string name;
  std::vector<std::string> failures;
  double seconds = 0;
};

// The words of an .args file; a line starting with '#' is a comment.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream lines(text);
  std::vector<std::string> words;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string word;
    // Blank lines fail the first read and are skipped along with the comments. A '#' counts only
    // at the start of the first word, so in "--fast #x" both words are kept.
    if (!(in >> word) || word.starts_with('#')) continue;
    do words.push_back(word);
    while (in >> word);
  }
  return words;
}

// Both numbers have to use up their whole part, else stoi and stod would ignore trailing
// characters. For "12,0.005" the comma is at 2, so the levels must use 2 characters and the share
// 8 - 2 - 1 = 5. What stoi and stod throw and the errors thrown here end in the same message
// naming the file.
engine::ImageTolerance ParseTolerance(const std::string& text, const fs::path& file) {
  engine::ImageTolerance tolerance;
  const size_t comma = text.find(',');
  try {
    size_t used = 0;
    if (comma == std::string::npos) throw std::invalid_argument("no comma");
    tolerance.levels = std::stoi(text.substr(0, comma), &used);
    if (used != comma) throw std::invalid_argument("levels");
    tolerance.pixelsOff = std::stod(text.substr(comma + 1), &used);
    if (used != text.size() - comma - 1) throw std::invalid_argument("share");
  } catch (const std::exception&) {
    throw std::runtime_error(file.string() + ": --tolerance takes LEVELS,SHARE such as 12,0.005, not '" +
                             text + "'");
  }
  return tolerance;
}

// Runs this program with `args`, its output going to the two files; returns its exit code.
int RunChild(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  // The link names the running executable itself, whatever the working directory or the name it
  // was started by.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  argv.push_back(self.data());
  // posix_spawn takes pointers to mutable characters, so they point into copies, which have to
  // stay alive and unchanged until the call returns.
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start " + self + ": " + std::strerror(started));
  int status = 0;
  // A signal handled in this process can interrupt the wait; without the retry, status would be
  // read before the child has ended.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gets the shell's form of exit code: signal 11 gives 139, which
  // cannot be mistaken for 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Works in one pass, so the '&' of an entity just written is not escaped again. Bytes of multibyte
// UTF-8 characters stay, as the cast to unsigned char puts them above 0x20.
std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) switch (c) {
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '&':
        escaped += "&amp;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        // XML 1.0 has no place for the other control characters.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t') escaped += c;
    }
  return escaped;
}

// The totals are needed in the opening tags, so they are summed before any case is written. The
// one suite repeats the counts of the root. A failed case shows its first failure as the message
// and all of them as the element's text.
void WriteJunit(const fs::path& file, const std::string& suite, const std::vector<TestCase>& cases) {
  size_t failed = 0;
  double seconds = 0;
  for (const auto& c : cases) {
    failed += !c.failures.empty();
    seconds += c.seconds;
  }
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites tests=\"" << cases.size() << "\" failures=\"" << failed << "\" time=\"" << seconds
      << "\">\n"
      << "  <testsuite name=\"" << XmlEscaped(suite) << "\" tests=\"" << cases.size() << "\" failures=\""
      << failed << "\" errors=\"0\" time=\"" << seconds << "\">\n";
  for (const auto& c : cases) {
    xml << "    <testcase classname=\"" << XmlEscaped(suite) << "\" name=\"" << XmlEscaped(c.name)
        << "\" time=\"" << c.seconds << "\"";
    if (c.failures.empty()) {
      xml << "/>\n";
      continue;
    }
    std::string text;
    for (const auto& f : c.failures) text += f + "\n";
    xml << ">\n      <failure message=\"" << XmlEscaped(c.failures.front()) << "\">" << XmlEscaped(text)
        << "</failure>\n    </testcase>\n";
  }
  xml << "  </testsuite>\n</testsuites>\n";
  pack::WriteFileIfChanged(file, xml.str());
}

// Plays one timeline in a child process and compares the captures it left in scratch with the
// images beside the timeline. A failed run or comparison goes into the returned failures, while a
// malformed .args file throws, which ends the whole command.
TestCase RunTest(const fs::path& gameDir, const fs::path& timeline, const fs::path& scratch, bool update) {
  TestCase test{timeline.stem().string(), {}, 0};
  const fs::path testsDir = timeline.parent_path();
  std::vector<std::string> args{"run",    gameDir.string(), "--data",  (scratch / "data").string(),
                                "--fast", "--strict",       "--input", timeline.string()};
  engine::ImageTolerance tolerance;
  std::vector<RunOptions::Capture> captures;
  const fs::path argsFile = fs::path(timeline).replace_extension(".args");
  if (fs::exists(argsFile)) {
    const auto words = Words(pack::ReadWholeFile(argsFile));
    for (size_t i = 0; i < words.size(); ++i) {
      const bool valued = words[i] == "--tolerance" || words[i] == "--capture";
      if (valued && i + 1 == words.size())
        throw std::runtime_error(argsFile.string() + ": " + words[i] + " needs a value");
      if (words[i] == "--tolerance") {
        tolerance = ParseTolerance(words[++i], argsFile);
      } else if (words[i] == "--capture") {
        auto capture = ParseCapture(words[++i]);
        // The name is joined to both the scratch and the tests folder; "sub/a.png" or an absolute
        // path would lead elsewhere, and its file name differs from the whole, so it is refused.
        if (fs::path(capture.file).filename() != capture.file)
          throw std::runtime_error(argsFile.string() +
                                   ": a capture is a file name of the tests folder, not '" + capture.file +
                                   "'");
        captures.push_back(capture);
        args.push_back("--capture");
        // Sends the image to the scratch folder: "190=station.png" becomes
        // "190=SCRATCH/station.png", so the run leaves the expected image alone.
        args.push_back(std::to_string(capture.frame) + "=" + (scratch / capture.file).string());
      } else {
        args.push_back(words[i]);
      }
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const int exit = RunChild(args, scratch / "out.txt", scratch / "err.txt");
  test.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (exit != 0) {
    test.failures.push_back("velmora run exited " + std::to_string(exit));
    // Its own summary says why: the lines after the frame count.
    std::istringstream err(pack::ReadWholeFile(scratch / "err.txt"));
    bool summary = false;
    for (std::string line; std::getline(err, line);) {
      if (line.starts_with("velmora run: ") && line.ends_with(" frames")) summary = true;
      // The 13 characters cut off are the prefix "velmora run: ", so "velmora run: 2 failures
      // (strict)" is kept as "2 failures (strict)".
      if (line.starts_with("velmora run: ") && (summary || line.find("failed") != std::string::npos))
        test.failures.push_back(line.substr(13));
    }
  }
  for (const auto& capture : captures) {
    const fs::path captured = scratch / capture.file;
    const fs::path expected = testsDir / capture.file;
    if (!fs::exists(captured)) continue;  // the run's own failure names it
    if (update) {
      fs::copy_file(captured, expected, fs::copy_options::overwrite_existing);
      continue;
    }
    if (!fs::exists(expected)) {
      test.failures.push_back(capture.file + ": no expected image; velmora test --update writes it");
      continue;
    }
    const auto result =
        engine::CompareImages(pack::ReadWholeFile(captured), pack::ReadWholeFile(expected), tolerance);
    // The suffixes are appended to the stem as text: station.png gives station.actual.png and
    // station.diff.png.
    const fs::path stem = testsDir / fs::path(capture.file).stem();
    if (!result.error.empty()) {
      test.failures.push_back(capture.file + ": " + result.error);
    } else if (!result.matches) {
      // Copied beside the expected image because the scratch folder is removed at the end.
      fs::copy_file(captured, stem.string() + ".actual.png", fs::copy_options::overwrite_existing);
      pack::WriteFileIfChanged(stem.string() + ".diff.png", result.differencePng);
      test.failures.push_back(capture.file + ": " + std::to_string(result.pixelsOff) + " of " +
                              std::to_string(result.pixelsCompared) + " pixels differ (see " +
                              fs::path(stem).filename().string() + ".diff.png)");
    }
  }
  return test;
}

}  // namespace

// Runs the timelines one after another through RunTest, prints each result as it comes, and writes
// the JUnit file and the totals once all have ended.
int TestCommand(const Args& args) {
  std::string gameDir, junit;
  bool update = false;
  ArgParser parser("test",
                   "Plays every timeline of the game's tests/ folder as a deterministic strict run and\n"
                   "compares its captures with the expected images.");
  parser.Positional("GAME_DIR", &gameDir, "the game folder (default: the bundled example game)", false);
  parser.Flag("--update", &update, "write the captures over the expected images instead of comparing");
  parser.Option("--junit FILE.xml", &junit, "also write the results as JUnit XML");
  parser.Epilog(kTestEpilog);
  if (auto exit = parser.Parse(args)) return *exit;
  if (gameDir.empty()) gameDir = VELMORA_EXAMPLE_GAME;
  const fs::path game = fs::absolute(gameDir);
  const fs::path testsDir = game / "tests";
  if (!fs::is_directory(testsDir)) throw std::runtime_error("'" + gameDir + "' has no tests/ folder");
  std::vector<fs::path> timelines;
  for (const auto& entry : fs::directory_iterator(testsDir))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") timelines.push_back(entry.path());
  // Directory iteration has no specified order; sorting keeps the output the same from run to run.
  std::sort(timelines.begin(), timelines.end());

  // mkdtemp writes the generated name over the X's, so this has to be a writable array, and
  // scratchRoot is read from it only afterwards.
  char pattern[] = "/tmp/velmora-test-XXXXXX";
  if (!mkdtemp(pattern))
    throw std::runtime_error(std::string("cannot make a scratch folder: ") + std::strerror(errno));
  const fs::path scratchRoot = pattern;
  std::vector<TestCase> cases;
  size_t failed = 0;
  for (const auto& timeline : timelines) {
    // Stems are distinct, as the timelines are .txt files of one folder, so no two tests share
    // data or captures.
    const fs::path scratch = scratchRoot / timeline.stem();
    fs::create_directories(scratch);
    TestCase test = RunTest(game, timeline, scratch, update);
    failed += !test.failures.empty();
    std::cout << (test.failures.empty() ? "pass " : "FAIL ") << test.name << "\n";
    for (const auto& why : test.failures) std::cout << "  " << why << "\n";
    cases.push_back(std::move(test));
  }
  // Given an error code, remove_all does not throw for a file it cannot delete, so a leftover
  // folder does not change the outcome.
  std::error_code ignored;
  fs::remove_all(scratchRoot, ignored);
  if (!junit.empty()) {
    std::string suite = game.filename().string();
    if (fs::exists(game / "game.json")) {
      // With exceptions turned off, broken JSON gives a discarded value, which is not an object; a
      // missing or non-string name is turned down too, and the folder's name stays as the suite.
      const auto description = nlohmann::json::parse(pack::ReadWholeFile(game / "game.json"), nullptr, false);
      if (description.is_object() && description.value("name", nlohmann::json()).is_string())
        suite = description["name"].get<std::string>();
    }
    WriteJunit(junit, suite, cases);
  }
  std::cout << cases.size() - failed << " passed, " << failed << " failed\n";
  // A tests folder without timelines gives "0 passed, 0 failed" and exit code 0.
  return failed ? kExitFailed : 0;
}

}  // namespace cli
