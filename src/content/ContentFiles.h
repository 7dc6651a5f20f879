#pragma once
// File helpers of content delivery: the check that keeps names from a version file inside
// their content set's folder, whole-file reads, replace-by-rename writes, and the escaping
// of a file name into the path of its download address.

#include <string>
#include <string_view>

namespace Velmora {

// True for a relative name of plain segments joined by "/": not empty, not absolute, no
// backslash, no NUL, and no empty, "." or ".." segment.
bool IsSafeRelativePath(std::string_view name);

// The whole file; throws std::runtime_error naming the path and the system's reason.
std::string ReadWholeFile(const std::string& path);

// Writes to a temporary file beside `path` and renames it over `path`, so a reader sees the
// old bytes or the new ones, never a mix. Creates the parent folder. Throws std::runtime_error.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Percent-escapes every byte of `name` outside the unreserved characters and "/".
std::string EscapeUrlPath(std::string_view name);

}  // namespace Velmora
