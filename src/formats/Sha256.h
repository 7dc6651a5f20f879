#pragma once
// A SHA-256 digest computed piece by piece (a download hashes its bytes as they arrive),
// written as 64 lower-case hexadecimal digits. Signed content sets name every file by it.

#include <string>

#include "formats/Hasher.h"

namespace Velmora {

class Sha256 : public Hasher {
 public:
  Sha256() : Hasher(Algorithm::Sha256) {}

  // Throws std::runtime_error with the system's reason when the file cannot be read.
  static std::string OfFile(const std::string& path) { return HexOfFile(Algorithm::Sha256, path); }
};

}  // namespace Velmora
