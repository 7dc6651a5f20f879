#pragma once
// The source files behind the chunks the host has loaded, so that a script error can name the
// file behind a chunk name. Two folders may both hold a util.lua: their chunks are both
// "util.bytes", and only the bundle they came from tells them apart (the packer's listing,
// formats/ScriptSources.h). The host records the source of every chunk it loads from a bundle;
// Annotate adds a line naming them to an error message that mentions the chunk.

#include <string>

class ChunkSources {
 public:
  // The chunk `chunkName` was loaded from the bundle made from `sourcePath`.
  static void Record(const std::string& chunkName, const std::string& sourcePath);
  static void Clear();
  // The message, then "  (util.bytes is scripts/ui/util.lua)" for each recorded chunk the
  // message names as "util.bytes:"; a chunk name loaded from two sources names both.
  static std::string Annotate(const std::string& message);
  // The recorded sources of a chunk name, joined by " or "; "" for none.
  static std::string SourceOf(const std::string& chunkName);
};
