// velmora key new: makes the Ed25519 key pair that signs content sets (see
// formats/SigningKey.h and `velmora pack ... --sign`).

#include <filesystem>
#include <iostream>
#include <string>

#include "ArgParser.h"
#include "Commands.h"
#include "formats/SigningKey.h"
#include "pack/FileWriter.h"

namespace cli {

// A value from Parse ends the command and becomes its exit code; otherwise keyFile is filled in
// and the key is made.
int KeyNewCommand(const Args& args) {
  std::string keyFile;
  ArgParser parser("key new", "Makes an Ed25519 key pair for signing content sets.");
  parser.Positional("KEYFILE", &keyFile, "the private key to create; the public key goes to KEYFILE.pub");
  parser.Epilog(
      "KEYFILE is created readable by its owner only (mode 0600) and is never replaced: an\n"
      "existing KEYFILE or KEYFILE.pub stops the command. Keep KEYFILE off the content server\n"
      "and out of the game. Ship KEYFILE.pub with the game and name it in game.json:\n"
      "  { \"contentKeys\": [\"keys/content.pub\"] }\n"
      "then sign each packed set with velmora pack scripts|res ... --sign KEYFILE.");
  if (auto exit = parser.Parse(args)) return *exit;

  const std::string publicFile = keyFile + ".pub";
  std::error_code error;
  // Checked before a key is generated, so a leftover KEYFILE.pub stops the command without leaving
  // a private key that lacks its public half.
  if (std::filesystem::exists(publicFile, error))
    throw std::runtime_error(publicFile + " already exists; a key is never replaced");
  const auto key = Velmora::SigningKey::Generate();
  // Both files come from the one key object, and the private one goes first: if writing it throws,
  // no KEYFILE.pub appears for a key that was not kept.
  key.WritePrivate(keyFile);
  pack::WriteFileIfChanged(publicFile, key.PublicPem());
  std::cerr << "key new: key " << key.Id() << ": private " << keyFile << " (mode 0600), public " << publicFile
            << "\n";
  return 0;
}

}  // namespace cli
