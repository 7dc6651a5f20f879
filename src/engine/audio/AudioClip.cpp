// Clip decoding through libsndfile's virtual I/O over the bytes in memory.

#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/audio/AudioBackend.h"

namespace engine {
namespace {

// Turns a sound file's bytes into an AudioClip and caches the backend buffer made from it. Decode
// wraps the bytes in a MemoryFile, and libsndfile pulls them through the callbacks below, which
// share its position; the view only borrows the caller's bytes, so they must last until sf_close.
// The decoded samples go to the constructor, which checks their shape, and BufferFor later hands
// the clip to a backend.
struct MemoryFile {
  std::string_view bytes;
  sf_count_t position = 0;
};

sf_count_t FileLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// Keeps the position within 0..size, which Read relies on; a refused seek leaves it alone. In 100
// bytes, SEEK_END with -10 lands on 90, while +1 makes 101 and returns -1.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? size : 0;
  sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  file->position = target;
  return target;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* file = static_cast<MemoryFile*>(user);
  const auto size = static_cast<sf_count_t>(file->bytes.size());
  // A request past the end is cut short: 32 bytes asked for at position 90 of 100 give 10, and the
  // next read gives 0.
  sf_count_t n = std::min(count, size - file->position);
  if (n <= 0) return 0;
  std::memcpy(out, file->bytes.data() + file->position, static_cast<size_t>(n));
  file->position += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) {
  return 0;
}
sf_count_t Tell(void* user) {
  return static_cast<MemoryFile*>(user)->position;
}

}  // namespace

AudioClip::AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples)
    : Asset(std::move(name), kType),
      channels_(channels),
      sampleRate_(sampleRate),
      samples_(std::move(samples)) {
  // Must come before the modulo below, which would divide by zero without channels.
  if (channels_ <= 0 || sampleRate_ <= 0)
    throw std::invalid_argument("an audio clip needs channels and a rate");
  if (samples_.size() % static_cast<size_t>(channels_) != 0)
    throw std::invalid_argument("the samples of an audio clip must fill whole frames");
  frames_ = samples_.size() / static_cast<size_t>(channels_);
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string name, std::string_view bytes) {
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{FileLength, Seek, Read, Write, Tell};
  // libsndfile expects a zeroed format field when opening for reading.
  SF_INFO info{};
  SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sound) throw std::runtime_error(std::string("not a sound file: ") + sf_strerror(nullptr));
  if (info.channels <= 0 || info.samplerate <= 0 || info.frames < 0 || info.frames > (sf_count_t{1} << 31)) {
    sf_close(sound);
    throw std::runtime_error("the sound file has an unusable format");
  }
  // The header's frame count is the file's own claim: samples are read in blocks as they
  // decode, never allocated for the claim, and stop at the limit (a small compressed file can
  // decode to any length).
  const auto channels = static_cast<size_t>(info.channels);
  const size_t blockFrames = std::max<size_t>(1, 65536 / channels);
  std::vector<float> samples;
  // With <=, a clip of exactly kMostSamples gets one more read, which finds its end; a longer one
  // overshoots by at most a block and is refused below.
  while (samples.size() <= kMostSamples) {
    const size_t start = samples.size();
    samples.resize(start + blockFrames * channels);
    const sf_count_t got =
        sf_readf_float(sound, samples.data() + start, static_cast<sf_count_t>(blockFrames));
    const size_t frames = got > 0 ? static_cast<size_t>(got) : 0;
    // Cuts the block back to what arrived: if a stereo read of 32768 frames yields 1000, the
    // vector keeps 2000 new samples.
    samples.resize(start + frames * channels);
    if (frames == 0) break;
  }
  sf_close(sound);
  if (samples.size() > kMostSamples)
    throw std::runtime_error("the sound file decodes to more than " + std::to_string(kMostSamples) +
                             " samples");
  if (static_cast<sf_count_t>(samples.size() / channels) != info.frames)
    throw std::runtime_error("the sound file is truncated");
  return std::make_shared<AudioClip>(std::move(name), info.channels, info.samplerate, std::move(samples));
}

std::shared_ptr<AudioBuffer> AudioClip::BufferFor(AudioBackend& backend) const {
  // One buffer is cached, so a change of backend shows as a different id and replaces it.
  if (!buffer_ || buffer_->owner != backend.Id()) {
    buffer_ = backend.MakeBuffer(*this);
    buffer_->owner = backend.Id();
  }
  return buffer_;
}

void AudioClip::ReleaseData() {
  samples_ = {};
  buffer_.reset();
}

}  // namespace engine
