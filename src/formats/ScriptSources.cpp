// The script packer's listing of the sources behind the bundles.

#include "formats/ScriptSources.h"

#include <algorithm>

// Nothing is escaped: a bundle name must hold no tab or newline, and a path no newline, for Parse
// to give the pairs back.
std::string ScriptSources::Listing(const std::vector<std::pair<std::string, std::string>>& bundleSources) {
  std::string text;
  for (const auto& [bundle, path] : bundleSources) text += bundle + "\t" + path + "\n";
  return text;
}

std::map<std::string, std::string> ScriptSources::Parse(std::string_view listing) {
  std::map<std::string, std::string> sources;
  while (!listing.empty()) {
    const size_t end = std::min(listing.find('\n'), listing.size());
    const std::string_view line = listing.substr(0, end);
    // On a last line without a newline, end is the size and end + 1 would pass it.
    listing.remove_prefix(std::min(end + 1, listing.size()));
    const size_t tab = line.find('\t');
    // The first path stays when a bundle is listed twice.
    if (tab != std::string_view::npos) sources.emplace(line.substr(0, tab), line.substr(tab + 1));
  }
  return sources;
}
