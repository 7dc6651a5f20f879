// velmora pack res: packs a folder of resource sources into the asset bundles of a content
// folder, with their manifest and res_version (see pack/AssetBundlePacker.h).

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "ArgParser.h"
#include "Commands.h"
#include "PackSigning.h"
#include "Registration.h"
#include "common/CommonConfigs.h"
#include "pack/PackRecord.h"
#include "pack/ResPacker.h"

namespace cli {
namespace {

// Turns an option's text into a version number that fits int32_t. The limit is tested on the wider
// type, before the cast could change the value: 2147483647 passes and 2147483648 is a UsageError
// that names the option.
int32_t ParseVersion(const std::string& text, const std::string& what) {
  long long value = ParseCount(text, what);
  if (value > INT32_MAX) throw UsageError(what + " must be at most " + std::to_string(INT32_MAX));
  return static_cast<int32_t>(value);
}

}  // namespace

// Besides the command line, NewCommand and RefreshPackedContent call this directly with a list of
// arguments, so failures have to come back as an exit code or an exception, not by ending the
// process.
int PackResCommand(const Args& args) {
  std::string sourceDir, contentDir, resVersion, packageVersion;
  std::string signKey;
  bool noOffset = false;
  // Names the bundle folder, the manifest inside it and the folder that is signed; one copy keeps
  // the help text and the packing in step.
  const std::string platform = CommonConfigs::platformName;
  ArgParser parser("pack res", "Packs the resource sources under SRC_DIR into asset bundles in CONTENT_DIR.");
  parser.Positional("SRC_DIR", &sourceDir, "the resource sources (kinds below)");
  parser.Positional("CONTENT_DIR", &contentDir,
                    "the content folder that receives " + platform + "/ and res_version");
  parser.Option("--res-version N", &resVersion,
                "the resource set's version number (default " +
                    std::to_string(CommonConfigs::gameResVersionCode) + ")");
  parser.Option("--package-version N", &packageVersion,
                "the app package version the set belongs to (default 1)");
  parser.Flag("--no-offset", &noOffset,
              "write the bundles without leading bytes (for builds with isABEncrypt off)");
  parser.Option(
      "--sign KEYFILE", &signKey,
      "sign the set with the private key KEYFILE (velmora key new): writes CONTENT_DIR/res_version.sig");
  parser.Epilog(
      "Source kinds (paths relative to SRC_DIR; each source becomes one bundle):\n"
      "  Prefab/<P>.prefab            a scene-object template (one object of a scene file)\n"
      "                               -> lower(<P>).prefabab\n"
      "  Prefab/minMap/<N>.prefab     a template -> lower(<N>).prefabab\n"
      "  Effects/Par/<P>.prefab       a template -> lower(<P>).prefabab\n"
      "  Texture/<P>.png, .jpg, .jpeg a texture -> lower(<P>).textureab\n"
      "  Sprite/<P>.spriteatlas       a sprite atlas, {\"image\": \"x.png\", \"sprites\":\n"
      "                               [{\"name\": \"btn\", \"rect\": [x, y, w, h]}]}\n"
      "                               -> <P>.spriteatlasab and lower(<P>)\n"
      "  Audio/<P>.asset              a sound bank, {\"audioClips\": [\"a.ogg\", \"b.wav\"], ...}\n"
      "                               with its WAV/OGG/FLAC clips -> lower(<P>).assetab\n"
      "  Model/<P>.gltf, .glb         a glTF 2.0 model, buffers embedded -> <P>.modelab\n"
      "  Material/<M>.mat             a material, {\"shader\": \"Toon\", \"colors\": {...}}\n"
      "                               -> <M>.matab\n"
      "  any other file               copied as it is: SRC_DIR/a/b.txt -> " +
      platform +
      "/a/b.txt\n"
      "A template or atlas may list \"dependencies\": the source paths whose bundles must be open\n"
      "while it loads; the manifest records direct and all dependencies, each after the ones it\n"
      "depends on. Names starting with \".\" are skipped.\n"
      "\n"
      "Writes CONTENT_DIR/" +
      platform + "/<bundle>, the manifest CONTENT_DIR/" + platform + "/" + platform +
      " and\nCONTENT_DIR/res_version with the MD5 of every file. Unchanged files are left as they are,\n"
      "files of the previous set that no source makes any more are removed (and listed), and the\n"
      "same sources always give the same bytes.");
  if (auto exit = parser.Parse(args)) return *exit;
  const auto key = ReadSigningKey(signKey);

  RegisterComponents();  // templates are checked against the components' known fields
  pack::ResPacker::Options options;
  options.platformName = platform;
  // Empty text means that the option was not given, so the default applies; given text goes
  // through the range check.
  options.resVersion =
      resVersion.empty() ? CommonConfigs::gameResVersionCode : ParseVersion(resVersion, "--res-version");
  options.packageVersion = packageVersion.empty() ? 1 : ParseVersion(packageVersion, "--package-version");
  options.offset = !noOffset;
  // Starts with the source folder alone. The options are added below and the digest after packing;
  // RefreshPackedContent reads the result before a run.
  pack::PackRecord::Entry record{sourceDir, {}, {}};
  // Holds just what was given on the command line. A default is not recorded, so a later automatic
  // pack takes the default in force then.
  if (!resVersion.empty()) record.options = {"--res-version", resVersion};
  // Name and value are separate elements because PackArgs appends them to an argument list as they
  // are. With --package-version 3 --no-offset the record holds "--package-version", "3",
  // "--no-offset".
  if (!packageVersion.empty())
    record.options.insert(record.options.end(), {"--package-version", packageVersion});
  if (noOffset) record.options.push_back("--no-offset");
  // Notes that a key was used, but not which file held it. A run that sees this flag does not
  // repack the set, since it has no key to sign with.
  record.isSigned = !signKey.empty();
  auto result = pack::ResPacker::Pack(sourceDir, contentDir, options);
  record.digest = pack::PackRecord::Digest(sourceDir);
  // Reached only when Pack and Digest did not throw, so a failed pack leaves the earlier record in
  // place. The kind "res" must match the entry in RefreshPackedContent's table, which looks the
  // record up by it.
  pack::PackRecord::Write(contentDir, "res", record);
  for (const auto& name : result.removed)
    std::cerr << "pack res: removed stale file " << platform << "/" << name << "\n";
  std::cerr << "pack res: " << result.files << (result.files == 1 ? " resource, " : " resources, ")
            << result.written << (result.written == 1 ? " file" : " files") << " written\n";
  // Comes last because the signature is made over the res_version that Pack has just written.
  SignPackedSet("pack res", contentDir, "res_version", platform, key);
  return 0;
}

}  // namespace cli
