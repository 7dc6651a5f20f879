#pragma once
// The public keys a game trusts to sign its content sets, as its game.json names them
// ("contentKeys"). More than one lets a publisher move to a new key: sets signed by either
// verify while the games in the field still ship the old one. With none, updates are taken
// unsigned, as they always were. Set before the game starts; read on the main thread.

#include <utility>
#include <vector>

#include "formats/SigningKey.h"

namespace Velmora {

class ContentKeys {
 public:
  static void Set(std::vector<SigningKey> keys) { keys_ = std::move(keys); }
  static const std::vector<SigningKey>& Trusted() { return keys_; }

 private:
  static inline std::vector<SigningKey> keys_;
};

}  // namespace Velmora
