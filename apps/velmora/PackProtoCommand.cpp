// velmora pack proto: compiles a sproto schema (text) to the schema binary that the scripts
// load with core.newproto (see sproto/SchemaCompiler.h).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "ArgParser.h"
#include "Commands.h"
#include "sproto/SchemaCompiler.h"

namespace cli {

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it, so a reader never sees half a file.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + temp.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp);
      throw std::runtime_error("cannot write " + temp.string());
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::filesystem::remove(temp);
    throw std::runtime_error("cannot replace " + path.string() + ": " + error.message());
  }
}

}  // namespace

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

  std::string text = ReadFile(input);
  std::string binary;
  try {
    binary = sproto::CompileSchema(text);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(input + ": " + e.what());
  }
  // core.newproto refuses the two-byte binary of an empty schema.
  if (binary.size() < 4) throw std::runtime_error(input + ": the schema defines no types or protocols");
  WriteFileAtomically(output, binary);
  return 0;
}

}  // namespace cli
