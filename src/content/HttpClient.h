#pragma once
// The process's HTTP client: GET requests run on one transfer thread that drives a libcurl
// multi handle, so connections to a server are kept and reused from one request to the next.
// Progress and completion are reported on that thread; the caller hands work to its own
// thread itself. A transfer that receives nothing for the stall timeout ends with an error.
// HTTPS servers are checked against the system's certificate store, and against the
// certificates of an extra CA file when one is set (a private CA).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Velmora {

class HttpClient {
 public:
  struct Result {
    long status = 0;     // the response's HTTP status; 0 when none arrived
    std::string error;   // why the request failed (including a status other than 200); empty on success
    std::string body;    // Fetch: the response body
    std::string md5;     // Download: MD5 of the bytes written to the file
    std::string sha256;  // Download asked for it: SHA-256 of those bytes
    uint64_t bytes = 0;
    bool Ok() const { return error.empty(); }
  };
  using ProgressHandler = std::function<void(uint64_t received, uint64_t total)>;  // total 0: unknown
  using DoneHandler = std::function<void(Result)>;

  static constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};
  // In-memory responses (version files) larger than this fail instead of exhausting memory.
  static constexpr size_t kMaxFetchBytes = 64u << 20;

  static HttpClient& Get();

  // GET into memory.
  void Fetch(const std::string& url, DoneHandler done);
  // GET into the file at `path` (created or overwritten). The file holds the complete body
  // when `done` reports success; on failure the file is removed. With `sha256` the result
  // also carries the bytes' SHA-256.
  void Download(const std::string& url, const std::string& path, ProgressHandler progress, DoneHandler done,
                bool sha256 = false);

  // Applies to requests made after the call.
  void SetStallTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds StallTimeout() const;
  // A PEM file of CA certificates trusted besides the system's; empty for none. Applies to
  // requests made after the call.
  void SetExtraCaFile(std::string path);

 private:
  struct Transfer;
  struct Loop;

  HttpClient();
  void Submit(std::unique_ptr<Transfer> transfer);

  std::unique_ptr<Loop> loop_;
};

}  // namespace Velmora
