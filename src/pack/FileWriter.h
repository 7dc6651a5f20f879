#pragma once
// Writing content files so that a reader never sees half of one: the bytes go to a temporary
// file beside the target, which is then renamed over it.

#include <filesystem>
#include <string_view>

namespace pack {

// Leaves a file that already holds exactly `bytes` untouched (keeping its time stamp) and
// returns false; otherwise writes it and returns true. Throws std::runtime_error with the
// path and the reason.
bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pack
