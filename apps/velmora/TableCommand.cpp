// velmora table build / table dump: turns the JSON form of a table set into a binary table
// file and back (the JSON shape is described in tables/TableJson.h).

#include <iostream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "ArgParser.h"
#include "Commands.h"
#include "pack/FileWriter.h"
#include "tables/ArtConfig.h"
#include "tables/Config.h"
#include "tables/TableJson.h"
#include "tables/TableWriter.h"

namespace cli {
namespace {

// Converts a table set between JSON and the binary table format, in either direction. Build and
// Dump are templates over the root type that holds all tables of a set, and --schema picks that
// type. Building goes from JSON to a root object to bytes and loads those bytes again before
// writing the file; dumping goes from bytes to a root object to JSON on standard output. Build
// reports failures by throwing, while Dump prints failed table checks itself and returns 1.
constexpr const char* kSchemaHelp =
    "world (the Config set: AreaConfig, SiteConfig, SubAreaConfig, TerrainConfig) "
    "or art (the ArtConfig set: DayAndNight)";

constexpr const char* kShape =
    "JSON shape: an object with one array per table, each row an object of fields by name:\n"
    "  {\"AreaConfig\": [{\"ID\": 1, \"AreaName\": \"North\", \"award\": [\"gold\"]}], \"TerrainConfig\": "
    "[]}\n"
    "Integers for int fields, numbers for float fields, strings, and arrays for list fields;\n"
    "a missing table is empty and a missing field keeps its default (0, \"\", []).";

// The ordered JSON type keeps object members in file order. A syntax error is rethrown as a
// runtime_error with the path in front; Build's handler for invalid_argument does not catch that
// type, so the path is not added twice.
nlohmann::ordered_json ReadJsonFile(const std::string& path) {
  const std::string text = pack::ReadWholeFile(path);
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(path + ": not valid JSON: " + e.what());
  }
}

// The output file is not touched until conversion and reloading have both succeeded, so bad input
// leaves an existing file as it was.
template <class Root>
int Build(const std::string& in, const std::string& out) {
  Root root;
  try {
    table::FromJson(ReadJsonFile(in), root);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(in + ": " + e.what());
  }
  std::vector<uint8_t> bytes = table::WriteTableSet(root);
  // Reading the file back applies the loader's own checks, such as unique keys.
  table::TableStream check(bytes);
  Root loaded;
  try {
    table::LoadTableSet(check, loaded);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(in + ": " + e.what());
  }
  // The view points into bytes without copying, so bytes has to live until the call returns.
  pack::WriteFileIfChanged(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return 0;
}

// Checks in three steps: the data must load, the header result must be Ok, and no record may be
// foreign to the schema. JSON is printed only after all three. A failure to read the file is not
// caught here and reaches main.
template <class Root>
int Dump(const std::string& in) {
  const std::string file = pack::ReadWholeFile(in);
  table::TableStream stream(std::vector<uint8_t>(file.begin(), file.end()));
  Root root;
  table::HeaderResult result;
  try {
    result = table::LoadTableSet(stream, root);
  } catch (const std::runtime_error& e) {
    std::cerr << "velmora table dump: " << in << ": damaged table file: " << e.what() << "\n";
    return 1;
  }
  if (result != table::HeaderResult::Ok) {
    std::cerr << "velmora table dump: " << in << ": header check failed with result "
              << static_cast<int>(result) << ": " << table::Describe(result) << "\n";
    return 1;
  }
  // The load has already read from the first stream, so the search for foreign records starts on a
  // new one over the same bytes.
  table::TableStream again(std::vector<uint8_t>(file.begin(), file.end()));
  // An empty text means nothing foreign was found; otherwise it describes the record and ends up
  // in the message.
  if (const std::string foreign = table::FindForeignRecord<Root>(again); !foreign.empty()) {
    std::cerr << "velmora table dump: " << in << ": not a table file of this --schema: " << foreign << "\n";
    return 1;
  }
  // Only the JSON goes to standard output and errors go to standard error, so the output can be
  // redirected into a file for table build.
  std::cout << table::ToJson(root).dump(2) << "\n";
  return 0;
}

// Has to run before a root type is picked: both commands treat whatever is not "world" as art, so
// without this check a typo such as "wrold" would select the art tables.
void CheckSchema(const std::string& schema) {
  if (schema != "world" && schema != "art")
    throw UsageError("--schema must be world or art, not '" + schema + "'" +
                     DidYouMean(schema, {"world", "art"}));
}

}  // namespace

int TableBuildCommand(const Args& args) {
  std::string schema, in, out;
  ArgParser parser("table build", "Writes a binary table file from the JSON form of a table set.");
  parser.Required("--schema world|art", &schema, kSchemaHelp);
  parser.Positional("IN.json", &in, "the table set as JSON");
  parser.Positional("OUT.bin", &out, "the table file to write (replaced as a whole)");
  parser.Epilog(kShape);
  if (auto exit = parser.Parse(args)) return *exit;
  CheckSchema(schema);
  return schema == "world" ? Build<table::Config>(in, out) : Build<table::ArtConfig>(in, out);
}

int TableDumpCommand(const Args& args) {
  std::string schema, in;
  ArgParser parser("table dump",
                   "Checks a binary table file and prints it as JSON, in the form table build reads.");
  parser.Required("--schema world|art", &schema, kSchemaHelp);
  parser.Positional("IN.bin", &in, "the table file");
  parser.Epilog(kShape);
  if (auto exit = parser.Parse(args)) return *exit;
  CheckSchema(schema);
  return schema == "world" ? Dump<table::Config>(in) : Dump<table::ArtConfig>(in);
}

}  // namespace cli
