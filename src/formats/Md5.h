#pragma once
// An MD5 digest computed piece by piece (a download hashes its bytes as they arrive), written
// as 32 lower-case hexadecimal digits.

#include <string>

#include "formats/Hasher.h"

namespace Velmora {

class Md5 : public Hasher {
 public:
  Md5() : Hasher(Algorithm::Md5) {}

  // Throws std::runtime_error with the system's reason when the file cannot be read.
  static std::string OfFile(const std::string& path) { return HexOfFile(Algorithm::Md5, path); }
};

}  // namespace Velmora
