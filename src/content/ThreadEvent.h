#pragma once
// The file worker's work items and notifications, and the keys they share.

#include <string>
#include <vector>

namespace Velmora {

// One work item. "UpdateDownload": evParams[0] the remote address, [1] the local path to
// write, [2] (optional) the MD5 the bytes must have, [3] (optional) their SHA-256.
struct ThreadEvent {
  std::string Key;
  std::vector<std::string> evParams;
};

// "UpdateProgress": the speed text; "UpdateDownload": the local path of a completed file;
// "UpdateFailed": the local path of a transfer that failed, stalled or did not match its
// digests.
struct NotiData {
  NotiData(std::string name, std::string param) : evName(std::move(name)), evParam(std::move(param)) {}
  std::string evName;
  std::string evParam;
};

struct NotiConst {
  static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
  static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
  static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
  static constexpr const char* UPDATE_FAILED = "UpdateFailed";
};

}  // namespace Velmora
