// velmora pack proto: compiles a sproto schema (text) to the schema binary that the scripts
// load with core.newproto (see sproto/SchemaCompiler.h).

#include <stdexcept>
#include <string>

#include "ArgParser.h"
#include "Commands.h"
#include "pack/FileWriter.h"
#include "sproto/SchemaCompiler.h"

namespace cli {

int PackProtoCommand(const Args& args) {
  std::string input, output;
  ArgParser parser("pack proto", "Compiles a sproto schema to the schema binary that core.newproto loads.");
  parser.Positional("IN.sproto", &input, "the schema text: types (.Name { field tag : type }) and protocols");
  parser.Positional("OUT.spb", &output, "the schema binary to write (replaced as a whole)");
  parser.Epilog(
      "Types are numbered in byte order of their full names and fields and protocols are sorted\n"
      "by tag, as sproto's own parser does, so the output is byte-identical to it. Errors name\n"
      "the line of the schema.");
  if (auto exit = parser.Parse(args)) return *exit;

  std::string text = pack::ReadWholeFile(input);
  std::string binary;
  try {
    binary = sproto::CompileSchema(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(input + ": " + e.what());
  }
  // core.newproto refuses the two-byte binary of an empty schema.
  if (binary.size() < 4) throw std::runtime_error(input + ": the schema defines no types or protocols");
  pack::WriteFileIfChanged(output, binary);
  return 0;
}

}  // namespace cli
