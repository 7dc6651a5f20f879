// `velmora run --audio-out`: the mix of a whole game run written to a WAV file and measured.
// A copy of the example plays a two-tone bank on a fixed schedule (data/sound.lua); the
// example itself must be heard with its music.

#include <regex>

#include "AudioTestSupport.h"
#include "support/VelmoraProcess.h"

namespace {

using e2e::Outcome;
using e2e::RunVelmora;
using e2e::Scratch;
namespace fs = std::filesystem;

const fs::path kExample = VELMORA_EXAMPLE_GAME;
const fs::path kExampleSource = fs::path(VELMORA_SOURCE_DIR) / "examples/railway";
constexpr double kFrame = 1.0 / 60;
constexpr float kSilence = 0.001f;  // OpenAL dithers its 16-bit mix

// The number in the first match of `pattern`'s group, or -1.
int Number(const std::string& text, const std::string& pattern) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return -1;
  return std::stoi(match[1]);
}

// The frame a step of data/sound.lua ran on.
int StepFrame(const std::string& out, const std::string& step) {
  return Number(out, "audio test: " + step + " on frame (\\d+)");
}

// The frames a run stepped (the example quits by itself some frames after loading, and
// loading takes more frames when the machine is busy).
size_t FramesRun(const Outcome& run) {
  return static_cast<size_t>(Number(run.err, "velmora run: (\\d+) frames"));
}

TEST(AudioOutputTest, TheCaptureHearsTheSwitchTheVolumesAndTheClipsInOrder) {
  Scratch scratch;
  const fs::path game = scratch / "game", scripts = scratch / "scripts", res = scratch / "res";
  fs::copy(kExample, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");  // no content update over the packed test content
  fs::copy(kExampleSource / "scripts", scripts, fs::copy_options::recursive);
  fs::copy_file(fs::path(VELMORA_TEST_DATA) / "sound.lua", scripts / "game/sound.lua",
                fs::copy_options::overwrite_existing);
  // The example quits a second after its network session; this one plays on until the
  // schedule has run, whatever the session's length in frames.
  std::string main = e2e::ReadFile(scripts / "main.lua");
  const std::string settle = "local settleSeconds = 1\n";
  ASSERT_NE(main.find(settle), std::string::npos);
  main.replace(main.find(settle), settle.size(), "local settleSeconds = 6\n");
  e2e::WriteFile(scripts / "main.lua", main);
  fs::copy(kExampleSource / "res", res, fs::copy_options::recursive);
  audiotest::WriteToneWav(res / "Audio/tones/low.wav", 300, 1);
  audiotest::WriteToneWav(res / "Audio/tones/high.wav", 500, 1);
  e2e::WriteFile(res / "Audio/tones.asset", R"({"audioClips": ["tones/low.wav", "tones/high.wav"]})");
  for (const auto& pack :
       {std::vector<std::string>{"pack", "scripts", scripts.string(), (game / "packaged").string()},
        {"pack", "res", res.string(), (game / "packaged").string(), "--res-version", "2"}}) {
    const Outcome packed = RunVelmora(pack);
    ASSERT_EQ(packed.exit, 0) << packed.err;
  }

  const fs::path wav = scratch / "out.wav";
  const Outcome run = RunVelmora({"run", game.string(), "--data", (scratch / "data").string(), "--audio-out",
                                  wav.string(), "--frames", "480"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const int start = StepFrame(run.out, "music at 0.3");
  ASSERT_GT(start, 0) << run.out;
  for (const auto& [step, offset] : std::vector<std::pair<std::string, int>>{
           {"volume 0.6", 30}, {"next clip", 60}, {"music off", 120}, {"music on", 150}})
    EXPECT_EQ(StepFrame(run.out, step), start + offset) << step;

  ASSERT_GE(FramesRun(run), static_cast<size_t>(start + 240)) << "the run ended before the schedule did";
  const auto capture = audiotest::Capture::Read(wav);
  EXPECT_EQ(capture.frames, FramesRun(run) * 735u) << "exactly the frames' time";
  // Frame F's sound is the mix of [(F - 1) / 60, F / 60) seconds.
  const double t0 = (start - 1) * kFrame;
  auto at = [&](double from, double to) { return std::make_pair(t0 + from, t0 + to); };

  auto [a, b] = at(0.05, 0.45);
  const float quiet = capture.Peak(a, b);
  EXPECT_GT(quiet, 0.05f);
  EXPECT_NEAR(capture.Frequency(a, b), 500, 3) << "the first pick is the second clip";
  std::tie(a, b) = at(0.55, 0.95);
  EXPECT_NEAR(capture.Peak(a, b) / quiet, 2.0, 0.05) << "a volume of 0.6 is twice 0.3";
  std::tie(a, b) = at(1.05, 1.95);
  EXPECT_NEAR(capture.Frequency(a, b), 300, 3) << "then the first clip";
  std::tie(a, b) = at(2.05, 2.45);
  EXPECT_LT(capture.Peak(a, b), kSilence) << "silent while music is off";
  std::tie(a, b) = at(2.55, 3.45);
  EXPECT_NEAR(capture.Frequency(a, b), 500, 3) << "then the second clip again, once music is on";
  std::tie(a, b) = at(3.55, 3.9);
  EXPECT_LT(capture.Peak(a, b), kSilence) << "resumed from its beginning, the clip has played out 1 s later";
}

TEST(AudioOutputTest, TheExampleWritesItsMusicForTheWholeRun) {
  Scratch scratch;
  const fs::path wav = scratch / "out.wav", game = scratch / "game";
  // Without its content server: how many unpaced frames a download lasts depends on the
  // machine, and the music starts after the update.
  fs::copy(kExample, game, fs::copy_options::recursive);
  fs::remove_all(game / "server");
  const Outcome run = RunVelmora({"run", game.string(), "--data", (scratch / "data").string(), "--audio-out",
                                  wav.string(), "--frames", "600"});
  ASSERT_EQ(run.exit, 0) << run.err;
  // The example quits by itself once it has played a while unless it is still networking.
  const size_t frames = FramesRun(run);
  EXPECT_LE(frames, 600u);
  // Music starts on clip 1 (the strict alternation is followed through in the case above; how
  // many frames this run plays after loading depends on how long its downloads take).
  EXPECT_NE(run.out.find("sound: music clip 1 of 2.0 s"), std::string::npos) << run.out;
  const auto capture = audiotest::Capture::Read(wav);
  EXPECT_EQ(capture.frames, frames * 735u) << "1/60 s for each frame";
  const double end = static_cast<double>(frames) * kFrame;
  EXPECT_GT(capture.Peak(end - 1.5, end), 0.05f) << "the music is heard";
}

TEST(AudioOutputTest, AnUnwritableAudioOutIsAClearError) {
  Scratch scratch;
  const Outcome run = RunVelmora({"run", "--data", (scratch / "data").string(), "--audio-out",
                                  (scratch / "no/such/dir/out.wav").string(), "--frames", "10"});
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("cannot write " + (scratch / "no/such/dir/out.wav").string()), std::string::npos)
      << run.err;
}

}  // namespace
