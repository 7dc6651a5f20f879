#pragma once
// Reading and writing whole files with errors that name the file and the reason. A written
// file is never seen half done: the bytes go to a temporary file beside the target, which is
// then renamed over it.

#include <filesystem>
#include <string>
#include <string_view>

namespace pack {

// The whole file. Throws std::runtime_error "cannot read PATH: REASON" (the system's reason:
// "No such file or directory", "Permission denied", "Is a directory").
std::string ReadWholeFile(const std::filesystem::path& path);

// Leaves a file that already holds exactly `bytes` untouched (keeping its time stamp) and
// returns false; otherwise writes it and returns true. Throws std::runtime_error
// "cannot write PATH: REASON".
bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes);

// Makes the folder and its parents. Throws std::runtime_error "cannot make the folder PATH:
// REASON" naming the system's reason ("Permission denied", "Not a directory").
void MakeFolder(const std::filesystem::path& path);

}  // namespace pack
