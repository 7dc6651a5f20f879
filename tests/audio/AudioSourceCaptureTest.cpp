// Audio sources heard through OpenAL Soft's loopback mix, captured to a WAV file and measured:
// gain follows volume linearly, the linear distance fade and its blend, panning towards the
// source as the listener faces, mixer group gains, silence while disabled, and play-on-enable.

#include <gtest/gtest.h>

#include <unistd.h>

#include "AudioTestSupport.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/audio/Audio.h"

using audiotest::Capture;
using engine::AudioSource;

namespace {

// OpenAL dithers its 16-bit mix: silence is within a few steps of zero.
constexpr float kSilence = 0.001f;

class AudioSourceCaptureTest : public ::testing::Test {
 protected:
  AudioSourceCaptureTest() {
    engine::World::Get().Reset();
    engine::Audio::Start(path.string());
    player.AddRenderHook([] { engine::Audio::Update(engine::Time::unscaledDeltaTime); });
    ear = engine::SceneObject::Create("Ear").get();
    ear->AddComponent<engine::AudioListener>();
  }
  ~AudioSourceCaptureTest() override {
    engine::World::Get().Reset();
    engine::Audio::Stop();
    std::filesystem::remove(path);
  }

  AudioSource* Source(float volume, engine::Vector3 at = {}) {
    auto object = engine::SceneObject::Create("Speaker");
    object->transform().SetPosition(at);
    auto* source = object->AddComponent<AudioSource>();
    source->playOnEnable = false;
    source->clip = audiotest::Tone("tone", 400, 2);
    source->volume = volume;
    return source;
  }
  // Runs `seconds` of frames and reads the capture back.
  Capture Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) player.Step();
    engine::Audio::Stop();
    return Capture::Read(path);
  }

  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velmora-capture-" + std::to_string(::getpid()) + ".wav");
  engine::Player player{engine::Player::Settings{60, false}};
  engine::SceneObject* ear = nullptr;
};

TEST_F(AudioSourceCaptureTest, TheCaptureHoldsExactlyTheFramesTime) {
  Capture capture = Run(1.5);
  EXPECT_EQ(capture.rate, 44100);
  EXPECT_EQ(capture.frames, 90u * 735u);
  EXPECT_LT(capture.Peak(0, 1.5), kSilence) << "nothing plays";
}

TEST_F(AudioSourceCaptureTest, TwiceTheVolumeIsTwiceTheAmplitude) {
  auto* quiet = Source(0.3f);
  quiet->Play();
  for (int i = 0; i < 30; ++i) player.Step();
  quiet->volume = 0.6f;
  Capture capture = Run(0.5);
  const float low = capture.Peak(0.1, 0.45), high = capture.Peak(0.6, 0.95);
  EXPECT_GT(low, 0.05f);
  EXPECT_NEAR(high / low, 2.0, 0.04);
  EXPECT_NEAR(capture.Frequency(0.1, 0.45), 400, 2);
}

TEST_F(AudioSourceCaptureTest, DistanceFadesLinearlyBetweenTheMinimumAndMaximum) {
  struct Case {
    float distance, blend, expected;  // expected: the share of the near source's amplitude
  };
  const std::vector<Case> cases = {
      {1, 1, 1}, {25, 1, 0.5f}, {32.5f, 1, 0.25f}, {50, 1, 0}, {50, 0, 1}, {50, 0.5f, 0.5f},
  };
  // A reference source beside the listener, then each case alone for 0.4 s.
  std::vector<AudioSource*> sources{Source(0.4f)};
  for (const auto& c : cases) {
    auto* s = Source(0.4f, {0, 0, c.distance});
    s->spatial = true;
    s->spatialBlend = c.blend;
    s->minDistance = 10;
    s->maxDistance = 40;
    sources.push_back(s);
  }
  for (auto* s : sources) {
    s->Play();
    for (int i = 0; i < 24; ++i) player.Step();
    s->Stop();
  }
  Capture capture = Run(0.1);
  const float reference = capture.Peak(0.1, 0.35);
  ASSERT_GT(reference, 0.05f);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "distance " << cases[i].distance << ", blend " << cases[i].blend);
    const double from = 0.4 * static_cast<double>(i + 1) + 0.1;
    EXPECT_NEAR(capture.Peak(from, from + 0.25) / reference, cases[i].expected, 0.03);
  }
}

TEST_F(AudioSourceCaptureTest, SpatialSourcesArePannedTowardsWhereTheListenerHearsThem) {
  // To the right, in front, then to the right with the listener turned round (so on its left).
  auto* s = Source(0.4f, {10, 0, 0});
  s->spatial = true;
  s->spatialBlend = 1;
  s->minDistance = 20;
  s->Play();
  for (int i = 0; i < 30; ++i) player.Step();
  s->transform().SetPosition({0, 0, 10});
  for (int i = 0; i < 30; ++i) player.Step();
  s->transform().SetPosition({10, 0, 0});
  ear->transform().SetLocalEulerAngles({0, 180, 0});
  Capture capture = Run(0.5);
  auto balance = [&](double from) {
    return capture.Peak(from, from + 0.35, true) / capture.Peak(from, from + 0.35);
  };
  EXPECT_GT(balance(0.1), 1.5) << "right";
  EXPECT_NEAR(balance(0.6), 1.0, 0.05) << "ahead";
  EXPECT_LT(balance(1.1), 1 / 1.5) << "left of a listener facing the other way";
}

TEST_F(AudioSourceCaptureTest, MixerGroupGainsScaleTheirSources) {
  auto group = engine::MixerGroup::Named("CaptureTest");
  auto* s = Source(0.5f);
  s->outputMixerGroup = group;
  s->Play();
  for (int i = 0; i < 30; ++i) player.Step();
  group->gain = 0.5f;
  Capture capture = Run(0.5);
  EXPECT_NEAR(capture.Peak(0.6, 0.95) / capture.Peak(0.1, 0.45), 0.5, 0.02);
}

TEST_F(AudioSourceCaptureTest, ADisabledSourceIsSilentAndPlayOnEnableRestartsIt) {
  auto* s = Source(0.5f);
  s->playOnEnable = true;
  s->SetEnabled(false);
  s->Play();
  for (int i = 0; i < 30; ++i) player.Step();
  EXPECT_FALSE(s->IsPlaying());
  s->SetEnabled(true);
  EXPECT_TRUE(s->IsPlaying());
  for (int i = 0; i < 30; ++i) player.Step();
  // Disabling through the component base (as scripts do) is noticed at the frame's end.
  s->Component::SetEnabled(false);
  Capture capture = Run(0.5);
  EXPECT_LT(capture.Peak(0, 0.5), kSilence);
  EXPECT_GT(capture.Peak(0.55, 0.95), 0.05f);
  EXPECT_LT(capture.Peak(1.02, 1.5), kSilence);
}

}  // namespace
