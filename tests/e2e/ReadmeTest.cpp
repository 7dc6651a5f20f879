// The documentation's command examples run as written: every ```sh block of README.md, of
// each page under docs/ and of the package READMEs it links to is run by /bin/sh -e, a page's blocks one
// after another in a scratch folder of that page laid out like the repository (examples/ and build/default/
// linked in), with velmora on PATH and the data home inside the scratch folder. A plain ``` block right after
// a ```sh block is the output its last command prints.

#include <algorithm>

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

struct Example {
  int line = 0;
  std::string commands;
  std::string output;  // empty: not checked
};

std::vector<Example> ShellExamples(const std::string& readme) {
  std::vector<Example> examples;
  std::istringstream lines(readme);
  std::string line;
  int number = 0;
  enum { Text, Shell, Output, Other } state = Text;
  bool afterShell = false;
  while (std::getline(lines, line)) {
    ++number;
    if (state == Text) {
      if (line == "```sh") {
        examples.push_back({number + 1, "", ""});
        state = Shell;
      } else if (line == "```") {
        state = afterShell ? Output : Other;
      } else if (line.starts_with("```")) {
        state = Other;
      }
      if (!line.empty() && state == Text) afterShell = false;
      continue;
    }
    if (line == "```") {
      afterShell = state == Shell;
      state = Text;
      continue;
    }
    if (state == Shell) examples.back().commands += line + "\n";
    if (state == Output) examples.back().output += line + "\n";
  }
  return examples;
}

// README.md, docs/*.md in name order, then the package READMEs that README.md links to
// ("](src/ui/README.md)").
std::vector<fs::path> Pages() {
  const fs::path source = VELMORA_SOURCE_DIR;
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(source / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  pages.insert(pages.begin(), source / "README.md");
  const std::string readme = ReadFile(source / "README.md");
  std::vector<fs::path> linked;
  for (size_t at = readme.find("](src/"); at != std::string::npos; at = readme.find("](src/", at + 1)) {
    const size_t end = readme.find(')', at);
    const std::string target = readme.substr(at + 2, end - at - 2);
    if (target.ends_with("README.md")) linked.push_back(source / target);
  }
  std::sort(linked.begin(), linked.end());
  linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
  pages.insert(pages.end(), linked.begin(), linked.end());
  return pages;
}

TEST(ReadmeTest, EveryShellExampleRunsAsWritten) {
  Scratch scratch;
  const fs::path buildDir = fs::path(VELMORA_EXAMPLE_GAME).parent_path().parent_path().parent_path();
  const std::string velmoraDir = fs::path(VELMORA_BINARY).parent_path().string();
  size_t count = 0;
  bool sessionRun = false;
  for (const fs::path& page : Pages()) {
    const std::string name = fs::relative(page, VELMORA_SOURCE_DIR).string();
    std::string folderName = fs::path(name).replace_extension().string();
    std::replace(folderName.begin(), folderName.end(), '/', '_');
    const fs::path folder = scratch / folderName;
    fs::create_directories(folder / "build");
    fs::create_directory_symlink(buildDir, folder / "build/default");
    fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "examples", folder / "examples");
    const std::vector<Example> examples = ShellExamples(ReadFile(page));
    count += examples.size();
    for (const auto& example : examples) {
      SCOPED_TRACE(name + " line " + std::to_string(example.line) + ":\n" + example.commands);
      WriteFile(folder / "example.sh", "export PATH=\"" + velmoraDir + ":$PATH\"\nexport XDG_DATA_HOME=\"" +
                                           (folder / "xdg").string() + "\"\ncd \"" + folder.string() +
                                           "\"\n" + example.commands);
      const Outcome run = testsupport::RunProgram({"/bin/sh", "-e", (folder / "example.sh").string()});
      EXPECT_EQ(run.exit, 0) << run.out << run.err;
      if (!example.output.empty()) {
        EXPECT_EQ(run.out, example.output);
      }
      if (example.commands.find("--input examples/railway/session.txt") != std::string::npos) {
        sessionRun = true;
        EXPECT_TRUE(InOrder(run.out, {"[railway] saving\n[railway] paused\n", "[railway] resumed\n",
                                      "[railway] saving\n[railway] quit\n"}));
        EXPECT_TRUE(run.err.ends_with("\nvelmora run: 160 frames\n")) << run.err;
      }
    }
  }
  EXPECT_GE(count, 10u) << "the documentation's ```sh blocks were not found";
  EXPECT_GT(Pages().size(), 6u) << "README.md links to no package README";
  EXPECT_TRUE(sessionRun) << "no example replays examples/railway/session.txt";
}

}  // namespace
}  // namespace e2e
