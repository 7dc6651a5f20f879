// velmora trace summary: sums up a trace that velmora run --trace wrote.

#include <iostream>

#include "ArgParser.h"
#include "Commands.h"
#include "TraceSummary.h"
#include "pack/FileWriter.h"

namespace cli {

// Reading and summing up have separate handlers, both ending in kExitFailed; nothing reaches
// standard output unless both succeeded.
int TraceSummaryCommand(const Args& args) {
  std::string file;
  ArgParser parser(
      "trace summary",
      "Prints, per span name, the count, total, mean and 99th percentile of a trace's spans, and\n"
      "the ten slowest frames with the spans that spent the most time of their own in them.");
  parser.Positional("FILE.json", &file, "a trace written by velmora run --trace");
  // An engaged result means the command ends here with that exit code, before the file is opened.
  if (auto exit = parser.Parse(args)) return *exit;
  std::string text;
  try {
    text = pack::ReadWholeFile(file);
  } catch (const std::exception& e) {
    std::cerr << "velmora trace summary: " << e.what() << "\n";
    return kExitFailed;
  }
  TraceSummary summary;
  try {
    summary = SummariseTrace(text);
  } catch (const std::exception& e) {
    // SummariseTrace sees only text, so its messages cannot name the file; the path is added here.
    std::cerr << "velmora trace summary: " << file << ": " << e.what() << "\n";
    return kExitFailed;
  }
  PrintTraceSummary(summary, std::cout);
  return 0;
}

}  // namespace cli
