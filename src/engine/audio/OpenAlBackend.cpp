// OpenAL Soft voices: one AL source each, always listener-relative with OpenAL's own distance
// attenuation off (the source component works out gain and direction).

#include "engine/audio/OpenAlBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/Log.h"

namespace engine {
namespace {

// Owns one AL buffer name. The clip and the voices playing it share the object, and the last to
// let go deletes the name.
struct AlBuffer : AudioBuffer {
  ALuint id = 0;
  ~AlBuffer() override { alDeleteBuffers(1, &id); }
};

class AlVoice : public AudioVoice {
 public:
  AlVoice() {
    alGenSources(1, &id_);
    // Relative positions are read from the listener's place, so the AL listener never has to move.
    // A rolloff of 0 keeps the position from changing the gain, which already holds the distance
    // fade.
    alSourcei(id_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(id_, AL_ROLLOFF_FACTOR, 0);
  }
  // The source goes in the body, before the member buffer_ is released: AL refuses to delete a
  // buffer that a source still uses.
  ~AlVoice() override {
    alSourceStop(id_);
    alDeleteSources(1, &id_);
  }
  void SetClip(const std::shared_ptr<AudioBuffer>& buffer, const AudioClip*) override {
    // AL does not change the buffer of a playing source, so it is stopped first. The old buffer is
    // detached before buffer_ is reassigned, since that may drop its last reference and delete it.
    alSourceStop(id_);
    alSourcei(id_, AL_BUFFER, 0);
    // The unchecked cast needs a buffer from this backend's MakeBuffer; AudioClip::BufferFor sees
    // to that by comparing owner ids.
    buffer_ = std::static_pointer_cast<AlBuffer>(buffer);
    if (buffer_) alSourcei(id_, AL_BUFFER, static_cast<ALint>(buffer_->id));
  }
  // AL rejects a negative gain and would keep the previous one.
  void SetGain(float gain) override { alSourcef(id_, AL_GAIN, std::max(gain, 0.0f)); }
  void SetLooping(bool looping) override { alSourcei(id_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE); }
  // OpenAL looks along negative z, so z is flipped: straight ahead, (0, 0, 1), becomes (0, 0, -1).
  // A zero vector puts the sound at the listener, without panning.
  void SetDirection(Vector3 d) override { alSource3f(id_, AL_POSITION, d.x, d.y, -d.z); }
  void Play() override {
    if (buffer_) alSourcePlay(id_);  // from the beginning, also while playing
  }
  void Stop() override { alSourceStop(id_); }
  bool IsPlaying() override {
    ALint state = AL_STOPPED;
    alGetSourcei(id_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
  }

 private:
  ALuint id_ = 0;
  std::shared_ptr<AlBuffer> buffer_;
};

}  // namespace

// Owns the library handles, filled in step by step while opening. When a step fails, the
// destructor releases just those already made.
struct OpenAlBackend::Output {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  SNDFILE* capture = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    // Closing the file completes the WAV. The context must stop being current before it is
    // destroyed, and the device can close only once its context is gone.
    if (capture) sf_close(capture);
    if (context) {
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

OpenAlBackend::OpenAlBackend(std::unique_ptr<Output> output) : output_(std::move(output)) {
  // AL calls act on the current context, not on a backend object, so just one backend can be in
  // use at a time. Audio::Start drops the old one before opening the next.
  alcMakeContextCurrent(output_->context);
}

OpenAlBackend::~OpenAlBackend() = default;

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenDevice() {
  auto output = std::make_unique<Output>();
  output->device = alcOpenDevice(nullptr);
  if (!output->device) return nullptr;
  output->context = alcCreateContext(output->device, nullptr);
  if (!output->context) return nullptr;
  return std::unique_ptr<OpenAlBackend>(new OpenAlBackend(std::move(output)));
}

std::unique_ptr<OpenAlBackend> OpenAlBackend::OpenCapture(const std::string& wavPath) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
    throw std::runtime_error("OpenAL has no loopback device to capture the mix with");
  // Extension functions are looked up by name at run time; if either is missing, the device stays
  // null and the error below is thrown.
  auto open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  auto output = std::make_unique<Output>();
  output->device = open && render ? open(nullptr) : nullptr;
  if (!output->device) throw std::runtime_error("cannot open OpenAL's loopback device");
  // The format must match what Advance renders into, interleaved 16-bit stereo, and the WAV header
  // set below. The final 0 ends the list.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               kCaptureRate,
                               ALC_HRTF_SOFT,
                               ALC_FALSE,
                               0};
  output->context = alcCreateContext(output->device, attributes);
  if (!output->context)
    throw std::runtime_error("OpenAL's loopback device refuses 16-bit stereo at 44100 Hz");
  output->render = render;
  SF_INFO info{};
  info.samplerate = kCaptureRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  output->capture = sf_open(wavPath.c_str(), SFM_WRITE, &info);
  if (!output->capture) throw std::runtime_error("cannot write " + wavPath + ": " + sf_strerror(nullptr));
  // The header follows every write, so a run that is killed still leaves a readable file.
  sf_command(output->capture, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return std::unique_ptr<OpenAlBackend>(new OpenAlBackend(std::move(output)));
}

std::shared_ptr<AudioBuffer> OpenAlBackend::MakeBuffer(const AudioClip& clip) {
  auto buffer = std::make_shared<AlBuffer>();
  alGenBuffers(1, &buffer->id);
  // 16-bit mono or stereo are what every OpenAL takes; more channels are mixed down to mono.
  const auto& in = clip.Samples();
  const size_t channels = static_cast<size_t>(clip.Channels());
  const bool stereo = channels == 2;
  // One value per sample for stereo, otherwise one per frame: 1000 frames of four channels give
  // 1000 values, of stereo 2000.
  std::vector<int16_t> pcm(stereo ? in.size() : clip.FrameCount());
  // Clamping comes first because a larger value would not fit 16 bits: 1.5 gives 32767, 0.5 gives
  // 16384 and -1 gives -32767.
  auto toPcm = [](float s) {
    return static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
  };
  if (stereo || channels == 1) {
    for (size_t i = 0; i < in.size(); ++i) pcm[i] = toPcm(in[i]);
  } else {
    for (size_t f = 0; f < pcm.size(); ++f) {
      float sum = 0;
      for (size_t c = 0; c < channels; ++c) sum += in[f * channels + c];
      // The average, not the sum, keeps the mix in range: 1, 0, 0, 0 becomes 0.25.
      pcm[f] = toPcm(sum / static_cast<float>(channels));
    }
  }
  alBufferData(buffer->id, stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), clip.SampleRate());
  // A refusal is only logged; the caller still gets a buffer object.
  if (alGetError() != AL_NO_ERROR) Log::Error("OpenAL refused the samples of the clip " + clip.Name());
  return buffer;
}

std::unique_ptr<AudioVoice> OpenAlBackend::MakeVoice() {
  return std::make_unique<AlVoice>();
}

void OpenAlBackend::Advance(double seconds) {
  if (!output_->capture || seconds <= 0) return;
  // Carries the fraction of a frame over to the next call, so the file keeps pace with game time.
  // At 44100 Hz, 0.125 seconds is 5512.5 frames: the first call renders 5512, the second 5513.
  pendingFrames_ += seconds * kCaptureRate;
  const auto frames = static_cast<int>(std::floor(pendingFrames_));
  pendingFrames_ -= frames;
  // A step shorter than one sample frame renders nothing yet; its time stays in pendingFrames_.
  if (frames <= 0) return;
  std::vector<int16_t> mix(static_cast<size_t>(frames) * 2);
  output_->render(output_->device, mix.data(), frames);
  // A failed write, as on a full disk, is logged and the game goes on.
  if (sf_writef_short(output_->capture, mix.data(), frames) != frames)
    Log::Error(std::string("cannot write the captured sound: ") + sf_strerror(output_->capture));
}

}  // namespace engine

#if defined(__SANITIZE_THREAD__)
// Opening a device makes OpenAL start the sound server client's threads, whose own locking the
// thread sanitizer cannot follow (the library is not instrumented): its reports about them are
// not ours. Thread-sanitizer builds only.
extern "C" const char* __tsan_default_suppressions() {
  // Silences only race reports that involve libpulse; races within the engine's own code still
  // show.
  return "race:libpulse\n";
}
#endif
