/*
 * Brings a game's packaged folder up to date before a run by comparing the digest of each source
 * folder with the one in its pack record. Scripts and resources are handled separately: a stale
 * set is packed by calling its pack command in this process, while a signed set or one from
 * another folder gets a warning at most.
 */
#include "PackedContent.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "pack/PackRecord.h"

namespace fs = std::filesystem;

namespace cli {
namespace {

struct Packer {
  const char* kind;  // the record's entry, the command's second word and the game's source folder
  int (*command)(const Args&);
};

// The pack command's arguments: the source and content folders, then the recorded options.
Args PackArgs(const fs::path& source, const fs::path& content,
              const std::optional<pack::PackRecord::Entry>& record) {
  Args args{source.string(), content.string()};
  if (record) args.insert(args.end(), record->options.begin(), record->options.end());
  // The literal word KEYFILE reaches the printed command and no packer, because a signed record
  // takes the warning branch.
  if (record && record->isSigned) args.insert(args.end(), {"--sign", "KEYFILE"});
  return args;
}

std::string CommandLine(const char* kind, const Args& args) {
  std::string line = std::string("velmora pack ") + kind;
  for (const auto& arg : args) line += " " + arg;
  return line;
}

bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // A path that does not exist gives false, so a record whose source folder is gone counts as
  // foreign and is then skipped without a warning.
  return fs::equivalent(a, b, error);
}

}  // namespace

void RefreshPackedContent(const fs::path& gameDir) {
  const Packer packers[] = {{"scripts", PackScriptsCommand}, {"res", PackResCommand}};
  const fs::path content = gameDir / "packaged";
  for (const auto& packer : packers) {
    const fs::path own = gameDir / packer.kind;
    const auto record = pack::PackRecord::Read(content, packer.kind);
    std::error_code error;
    if (record && (record->isSigned || !SameFolder(record->source, own))) {
      if (fs::is_directory(record->source, error) &&
          pack::PackRecord::Digest(record->source) != record->digest)
        std::cerr << "velmora run: warning: " << record->source.string()
                  << " changed since it was packed into " << content.string()
                  << "; this run plays the content packed before ("
                  << CommandLine(packer.kind, PackArgs(record->source, content, record))
                  << " packs it again)\n";
      continue;
    }
    if (!fs::is_directory(own, error)) continue;
    // Without a record the folder was never packed, so it goes on to be packed with default
    // options.
    if (record && pack::PackRecord::Digest(own) == record->digest) continue;
    const Args args = PackArgs(own, content, record);
    std::cerr << "velmora run: " << own.string()
              << (record ? " changed since it was packed" : " is not packed yet") << ": "
              << CommandLine(packer.kind, args) << "\n";
    // Stops the run, which would otherwise play the old content.
    if (const int exit = packer.command(args); exit != 0)
      throw std::runtime_error(std::string("packing ") + own.string() + " failed");
  }
}

}  // namespace cli
