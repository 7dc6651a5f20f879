#pragma once
// Which source file made each script bundle: the listing the script packer writes beside the
// script manifest (Script/sources), one line "<key>.sc<TAB><source path>" per bundle in key
// order. It is not part of the script set (no version entry, never downloaded); the host reads
// it to name the source behind a chunk name in script errors.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ScriptSources {
 public:
  static constexpr const char* kFileName = "sources";

  static std::string Listing(const std::vector<std::pair<std::string, std::string>>& bundleSources);
  // Bundle file name -> source path; lines without a tab are skipped.
  static std::map<std::string, std::string> Parse(std::string_view listing);
};
