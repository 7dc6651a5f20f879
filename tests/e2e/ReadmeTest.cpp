// The README's command examples run as written: every ```sh block of README.md is run by
// /bin/sh -e in a scratch folder laid out like the repository (examples/ and build/default/
// linked in), with velmora on PATH and the data home inside the scratch folder. A plain ```
// block right after a ```sh block is the output its last command prints.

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

TEST(ReadmeTest, EveryShellExampleRunsAsWritten) {
  Scratch scratch;
  const fs::path buildDir = fs::path(VELMORA_EXAMPLE_GAME).parent_path().parent_path().parent_path();
  fs::create_directories(scratch / "build");
  fs::create_directory_symlink(buildDir, scratch / "build/default");
  fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "examples", scratch / "examples");
  const std::vector<Example> examples = ShellExamples(ReadFile(fs::path(VELMORA_SOURCE_DIR) / "README.md"));
  ASSERT_GE(examples.size(), 10u) << "the README's ```sh blocks were not found";

  const std::string velmoraDir = fs::path(VELMORA_BINARY).parent_path().string();
  for (const auto& example : examples) {
    SCOPED_TRACE("README.md line " + std::to_string(example.line) + ":\n" + example.commands);
    WriteFile(scratch / "example.sh", "export PATH=\"" + velmoraDir + ":$PATH\"\nexport XDG_DATA_HOME=\"" +
                                          (scratch / "xdg").string() + "\"\ncd \"" + scratch.path().string() +
                                          "\"\n" + example.commands);
    const Outcome run = testsupport::RunProgram({"/bin/sh", "-e", (scratch / "example.sh").string()});
    EXPECT_EQ(run.exit, 0) << run.out << run.err;
    if (!example.output.empty()) {
      EXPECT_EQ(run.out, example.output);
    }
    if (example.commands.find("--input examples/railway/session.txt") != std::string::npos) {
      EXPECT_TRUE(InOrder(run.out, {"[railway] saving\n[railway] paused\n", "[railway] resumed\n",
                                    "[railway] saving\n[railway] quit\n"}));
      EXPECT_NE(run.err.find("velmora run: 160 frames"), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace e2e
