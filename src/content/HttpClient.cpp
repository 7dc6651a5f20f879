/*
 * Requests travel as Transfer objects from the calling thread, through a mutex-guarded queue, to
 * one thread that owns all running curl handles. There Begin sets up a handle, curl's callbacks
 * fill the Result, and Finish settles the error before Complete closes the file and calls the
 * handler. Requests that cannot start go through Refuse instead, which also calls the handler.
 * Handlers run on the transfer thread, so a slow one holds up all other transfers. They may submit
 * new requests, because no lock is held while they run.
 */
#include "content/HttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/PendingWork.h"
#include "engine/Trace.h"
#include "formats/Md5.h"
#include "formats/Sha256.h"

namespace Velmora {

using Clock = std::chrono::steady_clock;

// One request from submission to report. Curl holds raw pointers to the object and to its
// errorText, so it must keep its heap address while the handle is in use; moving the unique_ptr
// does not change that address.
struct HttpClient::Transfer {
  std::string url;
  std::string path;  // empty for an in-memory fetch
  ProgressHandler progress;
  DoneHandler done;
  std::chrono::milliseconds stallTimeout{};
  std::string extraCaFile;
  bool wantSha256 = false;

  CURL* easy = nullptr;
  FILE* file = nullptr;
  std::unique_ptr<Md5> md5;
  std::unique_ptr<Sha256> sha256;
  Result result;
  uint64_t total = 0;
  std::string failure;  // set by a callback that aborted the transfer
  Clock::time_point lastActivity;
  char errorText[CURL_ERROR_SIZE] = {};
  engine::PendingWork::Token pending;  // until `done` has run
};

// State shared between callers and the transfer thread. Callers touch only the atomic timeout, the
// fields under the mutex, and multi for curl_multi_wakeup, which libcurl allows from any thread.
struct HttpClient::Loop {
  std::atomic<std::chrono::milliseconds> stallTimeout{kDefaultStallTimeout};
  std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> incoming;  // guarded by mutex
  std::string extraCaFile;                         // guarded by mutex
  CURLM* multi = nullptr;
  std::jthread thread;

  // Owned by the transfer thread.
  std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
  std::vector<CURL*> idleHandles;

  Loop() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    // Started last, because Run uses multi at once.
    thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }

  void Run(std::stop_token stop) {
    engine::Trace::NameThread("http transfers");
    // Without this wake-up a stop request could sit unnoticed for a whole idle poll of 1000 ms.
    std::stop_callback wake(stop, [this] { curl_multi_wakeup(multi); });
    while (!stop.stop_requested()) {
      TakeIncoming();
      // Only passes with transfers under way are traced: an idle pass is a poll's wake-up.
      const int64_t start = engine::Trace::On() && !active.empty() ? engine::Trace::Now() : -1;
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
      // Comes after the finished transfers are collected, so one that completed in this pass
      // reports its own result and not a stall.
      EndStalled();
      if (start >= 0) engine::Trace::Record("downloads", start);
      // Wakes for socket activity, curl's own timers, a new request, or the stall check.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 20, nullptr);
    }
  }

  void TakeIncoming() {
    std::deque<std::unique_ptr<Transfer>> batch;
    {
      std::lock_guard lock(mutex);
      // Swapping keeps the lock short and lets Begin run without it. Begin can call a done handler
      // through Refuse, and a handler that submits another request would deadlock on this mutex.
      batch.swap(incoming);
    }
    for (auto& t : batch) Begin(std::move(t));
  }

  // Reports a transfer that could not start.
  static void Refuse(std::unique_ptr<Transfer> t, std::string error) {
    // The file is set only if fopen succeeded, so a path that could not be opened is not removed.
    if (t->file) {
      std::fclose(t->file);
      std::remove(t->path.c_str());
    }
    t->result.error = std::move(error);
    if (auto done = std::move(t->done)) done(std::move(t->result));
    t->pending.Release();
  }

  void Begin(std::unique_ptr<Transfer> t) {
    if (!t->path.empty()) {
      t->file = std::fopen(t->path.c_str(), "wb");
      if (!t->file) {
        // Built before the call, which moves t away and with it the path.
        std::string error = "cannot create '" + t->path + "': " + std::strerror(errno);
        return Refuse(std::move(t), std::move(error));
      }
      t->md5 = std::make_unique<Md5>();
      if (t->wantSha256) t->sha256 = std::make_unique<Sha256>();
    }
    CURL* easy = nullptr;
    if (!idleHandles.empty()) {
      easy = idleHandles.back();
      idleHandles.pop_back();
      // Clears the previous request's options, among them pointers to a Transfer that no longer
      // exists and any extra CA setup.
      curl_easy_reset(easy);
    } else if (!(easy = curl_easy_init())) {
      return Refuse(std::move(t), "cannot start a transfer");
    }
    t->easy = easy;
    // The stall clock starts here, so time spent in the queue does not count but time spent
    // connecting does.
    t->lastActivity = Clock::now();
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "velmora");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Loop::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Loop::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    if (!t->extraCaFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Loop::AddExtraCa);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, t.get());
      // A cached store is shared by every connection; the extra certificates go into a store
      // of this connection's own.
      curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    curl_multi_add_handle(multi, easy);
    active.emplace(easy, std::move(t));
  }

  // Runs when a TLS connection is set up, after the system's certificates are loaded.
  static CURLcode AddExtraCa(CURL*, void* sslContext, void* user) {
    auto* t = static_cast<Transfer*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (X509_STORE_load_file(store, t->extraCaFile.c_str()) != 1) {
      // Finish prefers this text to curl's own message for the returned code.
      t->failure = "cannot read the CA file '" + t->extraCaFile + "'";
      return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
  }

  static size_t OnHeader(char*, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    t->lastActivity = Clock::now();
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return length;  // drained, so that the connection stays reusable
    if (t->file) {
      if (std::fwrite(data, 1, length, t->file) != length) {
        t->failure = "cannot write '" + t->path + "': " + std::strerror(errno);
        // Taking fewer bytes than offered makes curl abort the transfer.
        return 0;
      }
      t->md5->Update(data, length);
      if (t->sha256) t->sha256->Update(data, length);
    } else {
      // Checked before appending, so the body never exceeds the limit of 67108864 bytes. With
      // 67108000 bytes held, a chunk of 864 still fits and one of 865 fails.
      if (t->result.body.size() + length > kMaxFetchBytes) {
        t->failure = "response larger than " + std::to_string(kMaxFetchBytes) + " bytes";
        return 0;
      }
      t->result.body.append(data, length);
    }
    t->result.bytes += length;
    if (t->progress) {
      // Curl reports -1 when the length is unknown, which the handler sees as 0.
      curl_off_t total = -1;
      curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      t->progress(t->result.bytes, total > 0 ? static_cast<uint64_t>(total) : 0);
    }
    return length;
  }

  void Finish(CURL* easy, CURLcode code) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    active.erase(it);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t->result.status);
    // The most specific cause wins: a callback's own text, then curl's error, then the status. A
    // 404 ends with CURLE_OK and so becomes "HTTP status 404"; redirects are not followed, so a
    // 301 fails the same way.
    if (!t->failure.empty())
      t->result.error = t->failure;
    else if (code != CURLE_OK)
      t->result.error = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
    else if (t->result.status != 200)
      t->result.error = "HTTP status " + std::to_string(t->result.status);
    Complete(std::move(t));
  }

  void EndStalled() {
    auto now = Clock::now();
    // Collected first because Finish erases from active, which would invalidate the loop's
    // iterator.
    std::vector<CURL*> stalled;
    for (auto& [easy, t] : active)
      if (now - t->lastActivity >= t->stallTimeout) stalled.push_back(easy);
    for (CURL* easy : stalled) {
      auto& t = active[easy];
      t->failure = "no data received for " + std::to_string(t->stallTimeout.count()) + " ms";
      Finish(easy, CURLE_OPERATION_TIMEDOUT);
    }
  }

  // Releases the handle for reuse, settles the file and reports; runs no callback under a lock.
  void Complete(std::unique_ptr<Transfer> t) {
    curl_multi_remove_handle(multi, t->easy);
    idleHandles.push_back(t->easy);
    t->easy = nullptr;
    if (t->file) {
      // Closing flushes buffered data, so a full disk may show only here. An earlier error is
      // kept. The file is closed or removed before the handler runs, so the handler can move or
      // open it.
      if (std::fclose(t->file) != 0 && t->result.Ok())
        t->result.error = "cannot write '" + t->path + "': " + std::strerror(errno);
      t->file = nullptr;
      if (t->result.Ok()) {
        t->result.md5 = t->md5->HexDigest();
        if (t->sha256) t->result.sha256 = t->sha256->HexDigest();
      } else
        std::remove(t->path.c_str());
    }
    auto done = std::move(t->done);
    if (done) done(std::move(t->result));
    t->pending.Release();
  }
};

HttpClient& HttpClient::Get() {
  // Lives until the process ends, like the managers: transfers may be reporting while other
  // static objects are torn down.
  static HttpClient* client = new HttpClient();
  return *client;
}

HttpClient::HttpClient() : loop_(std::make_unique<Loop>()) {}

void HttpClient::Submit(std::unique_ptr<Transfer> transfer) {
  transfer->stallTimeout = loop_->stallTimeout.load();
  // Taken on the caller's thread, before the request is queued, so there is no gap in which it is
  // not counted as pending.
  transfer->pending = engine::PendingWork::Start();
  {
    std::lock_guard lock(loop_->mutex);
    transfer->extraCaFile = loop_->extraCaFile;
    loop_->incoming.push_back(std::move(transfer));
  }
  // An idle loop may be sleeping in its poll for up to 1000 ms.
  curl_multi_wakeup(loop_->multi);
}

void HttpClient::Fetch(const std::string& url, DoneHandler done) {
  // The path stays empty, which sends the response to result.body.
  auto t = std::make_unique<Transfer>();
  t->url = url;
  t->done = std::move(done);
  Submit(std::move(t));
}

void HttpClient::Download(const std::string& url, const std::string& path, ProgressHandler progress,
                          DoneHandler done, bool sha256) {
  auto t = std::make_unique<Transfer>();
  t->url = url;
  t->path = path;
  t->wantSha256 = sha256;
  t->progress = std::move(progress);
  t->done = std::move(done);
  Submit(std::move(t));
}

void HttpClient::SetStallTimeout(std::chrono::milliseconds timeout) {
  loop_->stallTimeout.store(timeout);
}

std::chrono::milliseconds HttpClient::StallTimeout() const {
  return loop_->stallTimeout.load();
}

void HttpClient::SetExtraCaFile(std::string path) {
  std::lock_guard lock(loop_->mutex);
  // The file is not opened here; an unreadable one shows up as a failed request when a TLS
  // connection is set up.
  loop_->extraCaFile = std::move(path);
}

}  // namespace Velmora
