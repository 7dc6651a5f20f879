// Networking benchmarks: DES against libcrypto's single DES, the DH operations per call, frame
// cutting against one copy of the same bytes, and the CPU an idle connected manager uses.

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only reachable through the old interface
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <sys/resource.h>

#include <cstring>
#include <random>
#include <thread>

#include "engine/Dispatcher.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "net/ByteStream.h"
#include "net/Crypt.h"
#include "net/DevGameServer.h"
#include "net/FrameCutter.h"
#include "net/NetManager.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMegabyte = 1 << 20;

Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(random());
  return b;
}

void BM_DesEncode1MB(benchmark::State& state) {
  const Bytes key = RandomBytes(8, 1), text = RandomBytes(kMegabyte, 2);
  for (auto _ : state) benchmark::DoNotOptimize(Net::Crypt::DesEncode(key, text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_DesEncode1MB);

void BM_OpenSslDes1MB(benchmark::State& state) {
  const Bytes key = RandomBytes(8, 1), text = RandomBytes(kMegabyte, 2);
  Bytes out(kMegabyte);
  for (auto _ : state) {
    DES_cblock block;
    std::memcpy(block, key.data(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&block, &schedule);
    for (size_t i = 0; i < kMegabyte; i += 8)
      DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(const_cast<uint8_t*>(text.data() + i)),
                      reinterpret_cast<DES_cblock*>(out.data() + i), &schedule, DES_ENCRYPT);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMegabyte));
}
BENCHMARK(BM_OpenSslDes1MB);

void BM_DHExchange(benchmark::State& state) {
  const Bytes key = Net::Crypt::RandomKey();
  for (auto _ : state) benchmark::DoNotOptimize(Net::Crypt::DHExchange(key));
}
BENCHMARK(BM_DHExchange);

void BM_DHSecret(benchmark::State& state) {
  const Bytes server = Net::Crypt::DHExchange(Net::Crypt::RandomKey()), key = Net::Crypt::RandomKey();
  for (auto _ : state) benchmark::DoNotOptimize(Net::Crypt::DHSecret(server, key));
}
BENCHMARK(BM_DHSecret);

constexpr int kFrames = 100000;
constexpr int kPayload = 64;

// 100,000 frames of 64 bytes with 2-byte big-endian headers, buffered as the receive worker
// leaves them.
Net::ByteStream BufferedFrames() {
  Bytes bytes;
  const Bytes payload = RandomBytes(kPayload, 3);
  for (int i = 0; i < kFrames; ++i) {
    bytes.push_back(0);
    bytes.push_back(kPayload);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
  }
  Net::ByteStream reader;
  reader.Write(bytes, 0, static_cast<int32_t>(bytes.size()));
  return reader;
}

void BM_CutFrames(benchmark::State& state) {
  Net::ByteStream reader = BufferedFrames();
  const int32_t total = reader.Position();
  const Net::FrameCutter cutter(2, true);
  Net::FrameCutter::Frames frames;
  for (auto _ : state) {
    // Every frame is complete, so cutting leaves the bytes in place and the position at 0.
    reader.Seek(total, Net::ByteStream::SEEK_BEGIN);
    cutter.Cut(reader, frames, nullptr);
    benchmark::DoNotOptimize(frames.block.get());
  }
  if (frames.Count() != kFrames) state.SkipWithError("frames were lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * total);
}
BENCHMARK(BM_CutFrames)->Unit(benchmark::kMillisecond);

void BM_CopyFramesOnce(benchmark::State& state) {
  const Net::ByteStream reader = BufferedFrames();
  const auto total = static_cast<size_t>(reader.Position());
  Bytes copy(total);
  for (auto _ : state) {
    std::memcpy(copy.data(), reader.Buffer().data(), total);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CopyFramesOnce)->Unit(benchmark::kMillisecond);

// The same copy into a freshly allocated array, as cutting allocates its payloads.
void BM_CopyFramesOnceFresh(benchmark::State& state) {
  const Net::ByteStream reader = BufferedFrames();
  const auto total = static_cast<size_t>(reader.Position());
  for (auto _ : state) {
    Bytes copy(reader.Buffer().begin(), reader.Buffer().begin() + static_cast<std::ptrdiff_t>(total));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_CopyFramesOnceFresh)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A network manager connected to an idle game server for 10 s: the process's CPU time over
// that span (its socket's workers wake every 50 ms; its dispatch thread sleeps).
void BM_IdleConnectedNetManager(benchmark::State& state) {
  engine::Player player(engine::Player::Settings{});
  engine::SceneObject::Create("dispatcher")->AddComponent<engine::Dispatcher>();
  player.Step();
  Net::DevGameServer server({}, nullptr);
  Net::NetManager net(nullptr);
  bool connected = false;
  net.ConnectGameServer(
      "127.0.0.1", server.Port(), [&](bool up) { connected = up; }, nullptr);
  while (!connected) {
    player.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double used = 0;
  for (auto _ : state) {
    const double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    used = CpuSeconds() - before;
  }
  state.counters["cpu_ms_per_10s"] = used * 1000;
}
BENCHMARK(BM_IdleConnectedNetManager)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
