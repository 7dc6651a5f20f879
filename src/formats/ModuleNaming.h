#pragma once
// How script modules and bundles are named and read.
//
// Module key rule: the module name N that `require` passes (folders separated by "/") lives in
// the script bundle "l" + "_" + folders (lower-cased, "/" made "_") + "_" + file (lower-cased),
// as the text asset file + ".bytes" with its case kept:
//   main -> l_main, main.bytes        UI/LoadingPanel -> l_ui_loadingpanel, LoadingPanel.bytes
//   ui.uimanager -> l_ui.uimanager (dots are not separators)
// Only a "/" after the first character splits; lower-casing is ASCII.
//
// Bundle offset rule: a bundle file holds its archive behind a number of leading bytes derived
// from the bundle's 128-bit hash: h = XOR of its four words (signed), v = h ^ (h >> 16) with the
// sign copied in, offset = v mod 1024; always 0 when bundles are not offset (isABEncrypt false).

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/Hash128.h"

class ModuleNaming {
 public:
  // Writes the bundle key of the module into `key`, replacing its text but keeping its
  // capacity, so that a caller can reuse one buffer for every lookup.
  static void BundleKey(std::string_view moduleName, std::string& key);
  static std::string BundleKey(std::string_view moduleName);
  // The name of the text asset that holds the module.
  static std::string AssetName(std::string_view moduleName);

  static uint64_t BundleOffset(const engine::Hash128& hash, bool isABEncrypt);
};
