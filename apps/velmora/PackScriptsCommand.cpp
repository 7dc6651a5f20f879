// velmora pack scripts: turns a folder of Lua sources into the script set of a content folder
// (script bundles, their "Script" manifest and script_version; see pack/ScriptPacker.h).

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "ArgParser.h"
#include "Commands.h"
#include "PackSigning.h"
#include "common/CommonConfigs.h"
#include "pack/PackRecord.h"
#include "pack/ScriptPacker.h"

namespace cli {

// Follows the same steps as PackResCommand: read the key, pack, record, sign. Changes to the order
// or to the record usually belong in both.
int PackScriptsCommand(const Args& args) {
  std::string sourceDir, contentDir, patchVersion;
  std::string signKey;
  bool noOffset = false;
  ArgParser parser("pack scripts",
                   "Packs every *.lua file under SRC_DIR into the script bundles of CONTENT_DIR.");
  parser.Positional("SRC_DIR", &sourceDir,
                    "the Lua sources; SRC_DIR/ui/uimanager.lua is the module ui/uimanager");
  parser.Positional("CONTENT_DIR", &contentDir,
                    "the content folder that receives Script/ and script_version");
  parser.Option(
      "--patch-version N", &patchVersion,
      "the script set's version number (default " + std::to_string(CommonConfigs::gameVersionCode) + ")");
  parser.Flag("--no-offset", &noOffset,
              "write the bundles without leading bytes (for builds with isABEncrypt off)");
  parser.Option(
      "--sign KEYFILE", &signKey,
      "sign the set with the private key KEYFILE (velmora key new): writes CONTENT_DIR/script_version.sig");
  parser.Epilog(
      "Writes CONTENT_DIR/Script/<key>.sc for each source (key by the module naming rule, for\n"
      "example l_ui_uimanager.sc holding uimanager.bytes), the manifest CONTENT_DIR/Script/Script\n"
      "and CONTENT_DIR/script_version. Bundle files in Script/ without a source are removed;\n"
      "unchanged files are left as they are, and the same sources always give the same bytes.");
  if (auto exit = parser.Parse(args)) return *exit;
  const auto key = ReadSigningKey(signKey);

  pack::ScriptPacker::Options options;
  options.patchVersion = CommonConfigs::gameVersionCode;
  // The limit is checked while the value is still a long long, since the options hold 32 bits:
  // 2147483648 is refused instead of wrapping to a negative version.
  if (!patchVersion.empty()) {
    long long value = ParseCount(patchVersion, "--patch-version");
    if (value > INT32_MAX) throw UsageError("--patch-version must be at most " + std::to_string(INT32_MAX));
    options.patchVersion = static_cast<int32_t>(value);
  }
  options.offset = !noOffset;
  constexpr size_t kProgressEvery = 500;
  // Reports every 500th script but not the last one, which the summary line covers: 1200 scripts
  // give lines at 500 and 1000, and 1000 scripts give one at 500. The constant needs no capture
  // because it is constexpr.
  options.progress = [](size_t done, size_t total) {
    if (done % kProgressEvery == 0 && done < total)
      std::cerr << "pack scripts: " << done << " of " << total << " scripts\n";
  };

  pack::PackRecord::Entry record{sourceDir, {}, {}};
  // RefreshPackedContent passes these options back to this command when the sources change, so an
  // option that alters the output has to be recorded here, in the form the parser accepts.
  if (!patchVersion.empty()) record.options = {"--patch-version", patchVersion};
  if (noOffset) record.options.push_back("--no-offset");
  record.isSigned = !signKey.empty();
  auto result = pack::ScriptPacker::Pack(sourceDir, contentDir, options);
  // A later run takes the same digest of the source folder and packs again when the two differ.
  record.digest = pack::PackRecord::Digest(sourceDir);
  // Stored under "scripts", apart from the "res" record in the same content folder, so each set is
  // checked and repacked on its own.
  pack::PackRecord::Write(contentDir, "scripts", record);
  for (const auto& name : result.removed)
    std::cerr << "pack scripts: removed stale bundle Script/" << name << "\n";
  std::cerr << "pack scripts: " << result.scripts << (result.scripts == 1 ? " script, " : " scripts, ")
            << result.written << (result.written == 1 ? " file" : " files") << " written\n";
  // The signature covers script_version, so it can be made only once Pack has written that file.
  SignPackedSet("pack scripts", contentDir, "script_version", "Script", key);
  return 0;
}

}  // namespace cli
