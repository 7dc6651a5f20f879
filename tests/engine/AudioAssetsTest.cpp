// Audio assets: clips decoded from WAV, FLAC and OGG files, sound banks read from their
// stored JSON, and banks packed by `pack res` from Audio/<P>.asset sources into bundles that
// hold their clips.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "engine/ContentBundle.h"
#include "engine/audio/Audio.h"
#include "engine/audio/SoundBank.h"
#include "pack/AssetBundlePacker.h"

using engine::AudioClip;
using engine::SoundBank;

namespace {

namespace fs = std::filesystem;

// A sine tone of `frames` frames in the given format, as file bytes.
std::string SoundFile(const fs::path& path, int format, int channels, int rate, sf_count_t frames) {
  // When opening for writing, libsndfile takes the rate, channel count and format from this
  // structure, so they must be set before sf_open.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  fs::create_directories(path.parent_path());
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // Samples are interleaved, so the buffer holds frames x channels values.
  std::vector<float> samples(static_cast<size_t>(frames * channels));
  // The integer division i / channels gives the frame number, so the channels of a frame carry the
  // same value: in stereo, samples 6 and 7 both belong to frame 3. The tone peaks at 0.5, which
  // the decoding test checks.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(
        0.5 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i / channels) / rate));
  // This call counts frames, not single samples; passing samples.size() for a stereo file would
  // read past the buffer.
  sf_writef_float(file, samples.data(), frames);
  // The file must be closed before it is read back, since closing completes the header and flushes
  // the data. It also stays on disk, and the packing tests use it there as a source clip, ignoring
  // the returned bytes.
  sf_close(file);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a scratch directory with sources under src and packed output under content. The
// constructor makes just the root; content is left to the packer, which lets a test check that a
// failed run created nothing.
class AudioAssetsTest : public ::testing::Test {
 protected:
  AudioAssetsTest() {
    fs::create_directories(root);
    engine::Audio::RegisterComponents();  // bundles read clips and banks through the sound part
  }
  ~AudioAssetsTest() override {
    // Bundles and their assets are closed before the directory goes, so none opened by one test is
    // still open when the next begins.
    engine::ContentBundle::CloseAll(true);
    fs::remove_all(root);
  }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((src / relative).parent_path());
    std::ofstream(src / relative, std::ios::binary) << text;
  }
  pack::AssetBundlePacker::Result Pack() {
    pack::AssetBundlePacker::Options options;
    // The platform name becomes the first directory below content, which is why the tests look
    // under content / "Android".
    options.platformName = "Android";
    options.offset = false;
    return pack::AssetBundlePacker::Pack(src, content, options);
  }

  // Members are initialised in declaration order, so root must stay ahead of src and content,
  // which are built from it.
  fs::path root = fs::temp_directory_path() / ("velmora-audio-assets-" + std::to_string(::getpid()));
  fs::path src = root / "src", content = root / "content";
};

TEST_F(AudioAssetsTest, ClipsDecodeFromWavFlacAndOgg) {
  struct Case {
    const char* file;
    int format, channels, rate;
    sf_count_t frames;
  };
  // The lengths come out as 11025 / 22050 = 0.5 s, 66150 / 44100 = 1.5 s and 8000 / 16000 = 0.5 s.
  // The stereo case would show a clip that counted samples as frames, as its length would double.
  const std::vector<Case> cases = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 11025},
      {"b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 66150},
      {"c.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 16000, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto clip = AudioClip::Decode(c.file, SoundFile(root / c.file, c.format, c.channels, c.rate, c.frames));
    EXPECT_EQ(clip->Channels(), c.channels);
    EXPECT_EQ(clip->SampleRate(), c.rate);
    EXPECT_EQ(clip->FrameCount(), static_cast<size_t>(c.frames));
    EXPECT_DOUBLE_EQ(clip->Length(), static_cast<double>(c.frames) / c.rate);
    // 16-bit rounding and Vorbis's lossy coding shift the peak slightly, so it is compared within
    // 0.02.
    EXPECT_NEAR(*std::max_element(clip->Samples().begin(), clip->Samples().end()), 0.5, 0.02);
    clip->Destroy();
    EXPECT_TRUE(clip->Samples().empty());
    EXPECT_DOUBLE_EQ(clip->Length(), static_cast<double>(c.frames) / c.rate)
        << "the length outlives the samples";
  }
}

TEST_F(AudioAssetsTest, BytesThatAreNoSoundFileAreRefused) {
  const std::string wav = SoundFile(root / "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800);
  // Empty input, a RIFF marker followed by junk, and a real file cut at byte 30, which falls
  // inside the format chunk (bytes 12 to 35).
  for (const std::string& bytes : {std::string(), std::string("RIFF????WAVEjunk"), wav.substr(0, 30)}) {
    SCOPED_TRACE(bytes.size());
    EXPECT_THROW(AudioClip::Decode("bad", bytes), std::runtime_error);
  }
}

TEST_F(AudioAssetsTest, AClaimedLengthIsReadAsItDecodesNeverAllocatedUpFront) {
  // A FLAC file of 4410 frames of 8 channels whose stream header claims 2^31 frames (64 GB of
  // samples).
  std::string flac = SoundFile(root / "claim.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8, 44100, 4410);
  ASSERT_EQ(flac.substr(0, 4), "fLaC");
  // After the marker and the block header, the stream header's bytes 10 to 17 hold the rate (20
  // bits), channels (3), sample size (5) and the frame count (36).
  uint64_t fields = 0;
  // The marker and block header take 4 bytes each, so the stream header starts at 8 and its bytes
  // 10 to 17 are at 18 to 25. They are stored high byte first, so shifting them in one by one
  // yields the 64-bit value.
  for (size_t i = 18; i < 26; ++i) fields = fields << 8 | static_cast<uint8_t>(flac[i]);
  // Clears the low 36 bits, the frame count, and sets it to 2^31. The rate, channels and sample
  // size above them stay as they were.
  fields = (fields & ~((uint64_t{1} << 36) - 1)) | (uint64_t{1} << 31);
  // Writes the value back from its lowest byte, at 25, up to 18. The index stops at 17, so the
  // unsigned counter does not wrap.
  for (size_t i = 25; i >= 18; --i, fields >>= 8) flac[i] = static_cast<char>(fields & 0xff);
  try {
    AudioClip::Decode("claim.flac", flac);
    ADD_FAILURE() << "decoded";
  } catch (const std::runtime_error& e) {
    // The exact text matters: the error must come from running out of data after the real 4410
    // frames, not from a failed allocation.
    EXPECT_STREQ(e.what(), "the sound file is truncated");
  }
}

TEST_F(AudioAssetsTest, BanksReadTheirSettingsAndRefuseMalformedJson) {
  auto clip = std::make_shared<AudioClip>("c.wav", 1, 8000, std::vector<float>(800));
  // Parse turns clip names into clips through this function. Null means there is no such clip, and
  // Parse then refuses the bank, as with none.wav below.
  auto clips = [&](const std::string& name) { return name == "c.wav" ? clip : nullptr; };
  // A clip listed twice stays twice in the list, and settings that are left out take the defaults
  // checked below.
  auto defaults = SoundBank::Parse("plain", R"({"audioClips": ["c.wav", "c.wav"]})", clips);
  EXPECT_EQ(defaults->audioClips.size(), 2u);
  EXPECT_FALSE(defaults->isSpatial || defaults->isLooping);
  EXPECT_FLOAT_EQ(defaults->maxDistance, 100);
  EXPECT_FLOAT_EQ(defaults->minDistance, 10);
  EXPECT_FLOAT_EQ(defaults->volumeScale, 1);
  EXPECT_EQ(defaults->audioMixerGroup, nullptr);
  // An empty clip list is accepted, while a bank without the key, the {} case below, is refused.
  auto set =
      SoundBank::Parse("set", R"({"audioClips": [], "isSpatial": true, "isLooping": true, "maxDistance": 50,
      "minDistance": 2, "volumeScale": 0.5, "audioMixerGroup": "Music"})",
                       clips);
  EXPECT_TRUE(set->isSpatial && set->isLooping);
  EXPECT_FLOAT_EQ(set->maxDistance, 50);
  EXPECT_FLOAT_EQ(set->minDistance, 2);
  EXPECT_FLOAT_EQ(set->volumeScale, 0.5f);
  // Groups are compared by pointer: asking for a name again gives the same group, so banks that
  // name Music share it.
  EXPECT_EQ(set->audioMixerGroup, engine::MixerGroup::Named("Music"));

  for (const char* bad :
       {"[]", "{}", R"({"audioClips": "c.wav"})", R"({"audioClips": [1]})", R"({"audioClips": ["none.wav"]})",
        R"({"audioClips": [], "isSpatial": 1})", R"({"audioClips": [], "maxDistance": "far"})",
        R"({"audioClips": [], "audioMixerGroup": 3})", "{"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SoundBank::Parse("bad", bad, clips), std::runtime_error);
  }
}

TEST_F(AudioAssetsTest, PackedBanksHoldTheirClips) {
  SoundFile(src / "Audio/Station/bell_a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050);
  SoundFile(src / "Audio/Station/clips/bell_b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 11025);
  SoundFile(src / "Audio/loose.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800);
  // Clip names are paths relative to the bank's own directory, so clips/bell_b.ogg lies below
  // Audio/Station.
  Write("Audio/Station/Bell.asset", R"({"audioClips": ["bell_a.wav", "clips/bell_b.ogg"], "isLooping": true,
      "maxDistance": 30, "audioMixerGroup": "Station"})");
  auto result = Pack();
  EXPECT_EQ(result.bundles, 1u);
  EXPECT_EQ(result.copied, 1u) << "only the clip no bank uses is copied as it is";
  EXPECT_TRUE(fs::exists(content / "Android/Audio/loose.wav"));
  EXPECT_FALSE(fs::exists(content / "Android/Audio/Station/bell_a.wav"));

  // Audio/Station/Bell.asset is packed as station/bell.assetab: the Audio part is dropped and the
  // names are in lower case, as is the asset name bell. The clips last 22050 / 22050 = 1 s and
  // 11025 / 22050 = 0.5 s.
  auto bundle = engine::ContentBundle::Open((content / "Android/station/bell.assetab").string(), 0);
  ASSERT_NE(bundle, nullptr);
  auto bank = bundle->LoadAsset<SoundBank>("bell");
  ASSERT_NE(bank, nullptr);
  ASSERT_EQ(bank->audioClips.size(), 2u);
  EXPECT_DOUBLE_EQ(bank->audioClips[0]->Length(), 1.0);
  EXPECT_DOUBLE_EQ(bank->audioClips[1]->Length(), 0.5);
  EXPECT_EQ(bank->audioClips[1], bundle->LoadAsset<AudioClip>("clips/bell_b.ogg"))
      << "the bundle's own clip asset";
  EXPECT_TRUE(bank->isLooping);
  EXPECT_FLOAT_EQ(bank->maxDistance, 30);
  EXPECT_EQ(bank->audioMixerGroup->Name(), "Station");
  EXPECT_EQ(bundle->LoadAsset<SoundBank>("bell"), bank) << "the same bank while it lives";
}

TEST_F(AudioAssetsTest, MalformedBankSourcesAreRefusedByNameAndNothingIsWritten) {
  SoundFile(src / "Audio/ok.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800);
  Write("Audio/noise.wav", "not a sound");
  struct Case {
    const char* bank;
    const char* message;
  };
  // The last bank has 27 characters, so its text ends where column 28 would begin, and that is the
  // position reported. The ../ok.wav case is refused even though Audio/ok.wav exists, since the
  // path leads out of the bank's directory.
  const std::vector<Case> cases = {
      {"{}", "Audio/b.asset: \"audioClips\" must list the clip files"},
      {R"({"audioClips": ["missing.wav"]})", "Audio/b.asset: no clip missing.wav beside the bank"},
      {R"({"audioClips": ["../ok.wav"]})", "Audio/b.asset: no clip ../ok.wav beside the bank"},
      {R"({"audioClips": ["noise.wav"]})", "Audio/b.asset: the clip noise.wav: not a sound file"},
      {R"({"audioClips": ["ok.wav"], "isLooping": "yes"})",
       "Audio/b.asset: isLooping: must be true or false, not \"yes\""},
      {R"({"audioClips": ["ok.wav"], "isLoping": true})",
       "Audio/b.asset: unknown key \"isLoping\" (did you mean \"isLooping\"?)"},
      {R"({"audioClips": ["ok.wav"], )", "Audio/b.asset:1:28: not valid JSON: unexpected end of input; expected string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bank);
    Write("Audio/b.asset", c.bank);
    try {
      Pack();
      ADD_FAILURE() << "packed";
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
    // The packer must find these errors before it writes, as even the output directory may not
    // exist after a refusal.
    EXPECT_FALSE(fs::exists(content));
  }
}

}  // namespace
