#pragma once
// File helpers of content delivery: the check that keeps names from a version file inside
// their content set's folder, whole-file reads, durable replace-by-rename writes, the removal
// of what an interrupted write left behind, and the escaping of a file name into the path of
// its download address.

#include <string>
#include <string_view>

namespace Velmora {

// True for a relative name of plain segments joined by "/": not empty, not absolute, no
// backslash, no NUL, and no empty, "." or ".." segment.
bool IsSafeRelativePath(std::string_view name);

// The whole file; throws std::runtime_error naming the path and the system's reason.
std::string ReadWholeFile(const std::string& path);

// Writes to a temporary file "<path>.tmpXXXXXX" beside `path` and renames it over `path`, so a
// reader sees the old bytes or the new ones, never a mix. The data reaches the disk before the
// rename and the rename before the return, so a power cut cannot undo or tear it. Creates the
// parent folder. Throws std::runtime_error.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Flushes a file's data, or a folder's entries (renames, creations), to the disk. Throws
// std::runtime_error.
void SyncToDisk(const std::string& path);

// Flushes everything written to the file system that holds `path`: one flush for a whole set
// of downloads costs far less than one per file. Throws std::runtime_error.
void SyncFileSystem(const std::string& path);

// Removes the temporary files that WriteFileAtomically leaves in `folder` when the process
// dies between creating and renaming one. Returns how many it removed.
size_t RemoveLeftoverTemps(const std::string& folder);

// Percent-escapes every byte of `name` outside the unreserved characters and "/".
std::string EscapeUrlPath(std::string_view name);

}  // namespace Velmora
