// The audio manager on a silent backend: where sources go, the clip choice, the switches and
// volumes, the finish routine on game time, stop by name, and the errors for a missing
// listener and a bank without clips.

#include <gtest/gtest.h>

#include <functional>

#include "AudioTestSupport.h"
#include "engine/Time.h"
#include "support/LogCapture.h"

using audiotest::Bank;
using audiotest::Tone;
using engine::AudioSource;

namespace {

// These tests call the manager directly and advance the scene frame by frame, because loads,
// finish routines and source destruction take effect during steps. Music returns its instance at
// once; a sound has to be stepped through its load and then fetched from the group of its listener
// object. Instances are shared pointers that can outlive their sources, so a null Source() is how
// a test sees that a sound has ended. ErrorOf gives the message of a refused call, or an empty
// string when nothing was thrown.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A source already marked destroyed is not counted, even if it is still in the component list.
size_t SourcesOn(const engine::SceneObject& object) {
  size_t n = 0;
  for (const auto& c : object.Components())
    if (dynamic_cast<AudioSource*>(c.get()) && !c->IsDestroyed()) ++n;
  return n;
}

class AudioManagerTest : public ::testing::Test {
 protected:
  AudioManagerTest() {
    scene.AddBank("bgm", Bank("bgm", {Tone("low", 300, 1), Tone("high", 500, 1)}));
    scene.AddBank("click", Bank("click", {Tone("click", 800, 0.5)}));
    scene.AddBank("engine", Bank("engine", {Tone("hum", 100, 0.5)}, true));
    scene.AddBank("silence", Bank("silence", {}));
  }
  AudioManager& audio() { return *scene.audio; }
  // Plays a sound and lets its load finish.
  std::shared_ptr<AudioManager::AudioInstance> Sound(const std::string& name) {
    audio().PlaySound(name, 1);
    scene.Step(scene.loader->asyncFrames + 1);
    // No group exists until something has played, so a failed first sound gives null here. Taking
    // the first group is enough because these sounds all go to the one listener object.
    auto* group = audio()._audioGroups.empty() ? nullptr : &audio()._audioGroups.begin()->second;
    return group ? group->GetAudioInstance(name) : nullptr;
  }

  audiotest::Scene scene;
};

TEST_F(AudioManagerTest, TheListenerIsTheFirstChildOfTheMainCamera) {
  EXPECT_EQ(audio().audioListener.lock().get(), scene.ear);
  auto music = audio().PlayMusic("bgm", 0.1f);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(&music->Source()->Object(), scene.ear);
  EXPECT_TRUE(music->isMusic);
  EXPECT_EQ(music->pathName, "bgm");
  EXPECT_FLOAT_EQ(music->Source()->volume, 0.3f) << "volumeScale has no effect";
  EXPECT_TRUE(music->Source()->IsPlaying());
}

TEST_F(AudioManagerTest, BankSettingsReachTheNewSource) {
  auto bank = Bank("horn", {Tone("horn", 400, 1)}, true);
  bank->isSpatial = true;
  bank->minDistance = 3;
  bank->maxDistance = 30;
  bank->audioMixerGroup = engine::MixerGroup::Named("Effects");
  scene.AddBank("horn", bank);
  // The returned instance is a temporary; the raw source pointer stays usable because the manager
  // and the listener object still hold what was created.
  auto* source = audio().PlayMusic("horn", 1)->Source();
  EXPECT_TRUE(source->spatial);
  EXPECT_FLOAT_EQ(source->spatialBlend, 1);
  EXPECT_TRUE(source->loop);
  EXPECT_FLOAT_EQ(source->minDistance, 3);
  EXPECT_FLOAT_EQ(source->maxDistance, 30);
  EXPECT_EQ(source->rolloff, engine::AudioRolloff::Linear);
  EXPECT_EQ(source->outputMixerGroup, engine::MixerGroup::Named("Effects"));
  EXPECT_TRUE(source->playOnEnable) << "music keeps play-on-enable";
}

TEST_F(AudioManagerTest, ANameWithoutABankPlaysNothing) {
  EXPECT_EQ(audio().PlayMusic("nothing", 1), nullptr);
  audio().PlaySound("nothing", 1);
  // Four steps outlast a load, which takes three including the step that creates the sound, so a
  // late source would show up here.
  scene.Step(4);
  EXPECT_EQ(SourcesOn(*scene.ear), 0u);
}

TEST_F(AudioManagerTest, TwoClipsAlternateStrictlyStartingWithTheSecond) {
  // Whatever the draws, a fresh instance of a two-clip bank plays 1, 0, 1, 0, ...
  const std::vector<std::vector<int>> draws = {
      {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {0, 1, 0, 1, 0}, {1, 0, 0, 1, 1}};
  // The draws cover constant, alternating and mixed sequences. Each holds five numbers for five
  // plays, so a picker that redrew until the index changed would run off the end of {0, 0, 0, 0,
  // 0}.
  for (const auto& sequence : draws) {
    SCOPED_TRACE(::testing::PrintToString(sequence));
    size_t next = 0;
    AudioManager::randomIndex = [&](int n) {
      EXPECT_EQ(n, 2);
      return sequence[next++];
    };
    auto bank = Bank("pair", {Tone("a", 300, 1), Tone("b", 500, 1)});
    // Instances belong to bank objects, so a new bank under the same name starts with no memory of
    // the last clip.
    scene.AddBank("pair", bank);
    std::vector<std::string> played;
    for (int i = 0; i < 5; ++i) played.push_back(audio().PlayMusic("pair", 1)->Source()->clip->Name());
    EXPECT_EQ(played, (std::vector<std::string>{"b", "a", "b", "a", "b"}));
    // Removes this round's instance so that the next sequence starts afresh.
    audio().StopMusic("pair");
  }
}

TEST_F(AudioManagerTest, OneClipAlwaysPlaysAndManyNeverRepeat) {
  AudioManager::AudioInstance single(Bank("one", {Tone("only", 300, 1)}), false);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(single.GetNextRandomClip()->Name(), "only");
  AudioManager::AudioInstance many(Bank("many", {Tone("0", 300, 1), Tone("1", 400, 1), Tone("2", 500, 1)}),
                                   false);
  std::string previous = many.GetNextRandomClip()->Name();
  // The picks are random, so the rule is tested and not a fixed order. Independent draws from
  // three clips would repeat about one time in three, so 200 picks would expose a missing check.
  for (int i = 0; i < 200; ++i) {
    std::string pick = many.GetNextRandomClip()->Name();
    ASSERT_NE(pick, previous);
    previous = pick;
  }
}

TEST_F(AudioManagerTest, MusicWhileOffStaysSilentUntilResumedFromTheStart) {
  audio().StopAllMusic();
  auto music = audio().PlayMusic("bgm", 1);
  ASSERT_NE(music, nullptr) << "an instance even while music is off";
  EXPECT_FALSE(music->Source()->Enabled());
  scene.Step(3);
  EXPECT_FALSE(music->Source()->IsPlaying());
  audio().ResumeAllMusic();
  EXPECT_TRUE(music->Source()->Enabled());
  EXPECT_TRUE(music->Source()->IsPlaying()) << "play-on-enable starts the clip again";
  // The whole clip (1 s) plays after the resume: still playing just before its end.
  scene.Step(58);
  EXPECT_TRUE(music->Source()->IsPlaying());
  scene.Step(3);
  EXPECT_FALSE(music->Source()->IsPlaying());
}

TEST_F(AudioManagerTest, SoundSwitchOffWhilePlayingSilencesAndResumingDoesNotReplay) {
  auto click = Sound("click");
  ASSERT_NE(click, nullptr);
  EXPECT_FALSE(click->Source()->playOnEnable) << "sounds have play-on-enable off";
  EXPECT_TRUE(click->Source()->IsPlaying());
  audio().StopAllSound();
  // Switching off disables the source. Enabling it again does not start the clip, since
  // play-on-enable is off for sounds.
  EXPECT_FALSE(click->Source()->IsPlaying());
  audio().ResumeAllSound();
  EXPECT_TRUE(click->Source()->Enabled());
  EXPECT_FALSE(click->Source()->IsPlaying());
}

TEST_F(AudioManagerTest, PlaySoundWhileOffLoadsNothingEvenIfSwitchedOnBeforeTheLoadWouldEnd) {
  audio().StopAllSound();
  audio().PlaySound("click", 1);
  audio().ResumeAllSound();
  scene.Step(5);
  // The switch is read when PlaySound is called: a refused play is dropped, not queued for when
  // sounds come back on.
  EXPECT_EQ(scene.loader->requests, 0);
  EXPECT_EQ(SourcesOn(*scene.ear), 0u);
}

TEST_F(AudioManagerTest, ASoundLoadedAfterTheSwitchWentOffIsCreatedSilent) {
  audio().PlaySound("click", 1);
  // The request is already under way, so the switch has to be read again when the load ends. The
  // source is still created, but disabled.
  audio().StopAllSound();
  scene.Step(scene.loader->asyncFrames + 1);
  EXPECT_EQ(scene.loader->requests, 1);
  auto click = audio()._audioGroups.begin()->second.GetAudioInstance("click");
  ASSERT_NE(click, nullptr);
  EXPECT_FALSE(click->Source()->Enabled());
  EXPECT_FALSE(click->Source()->IsPlaying());
}

TEST_F(AudioManagerTest, StopSoundAndStopMusicShareOneRule) {
  auto music = audio().PlayMusic("bgm", 1);
  // Stopping goes by bank name and ignores whether the instance is music, so StopSound ends music
  // here and StopMusic ends a sound below.
  audio().StopSound("bgm");
  EXPECT_FALSE(music->Source()->IsPlaying());
  scene.Step();
  EXPECT_EQ(music->Source(), nullptr) << "its source is destroyed at the end of the frame";
  auto hum = Sound("engine");
  ASSERT_NE(hum, nullptr);
  audio().StopMusic("engine");
  EXPECT_FALSE(hum->Source()->IsPlaying());
  // A name that was never played is ignored without an error.
  audio().StopMusic("never played");
  scene.Step();
  EXPECT_EQ(hum->Source(), nullptr);
  EXPECT_EQ(SourcesOn(*scene.ear), 0u);
}

TEST_F(AudioManagerTest, SetSoundVolumeChangesSoundsAtOnceAndLeavesMusicAlone) {
  auto music = audio().PlayMusic("bgm", 1);
  auto hum = Sound("engine");
  audio().SetSoundVolume(0.8f);
  EXPECT_FLOAT_EQ(hum->Source()->volume, 0.8f);
  EXPECT_FLOAT_EQ(music->Source()->volume, 0.3f);
  audio().SetMusicVolume(0.5f);
  EXPECT_FLOAT_EQ(music->Source()->volume, 0.5f);
  EXPECT_FLOAT_EQ(hum->Source()->volume, 0.8f);
  // The new click proves that the volume was stored and not just applied to the sounds that were
  // playing.
  EXPECT_FLOAT_EQ(Sound("click")->Source()->volume, 0.8f) << "later plays use the stored volume";
}

TEST_F(AudioManagerTest, ASecondPlayBeforeTheFirstEndedRestartsTheSourceAndEndsAtTheFirstsTime) {
  // click is 0.5 s: 30 frames at 60 fps. The second play comes 12 frames after the first.
  auto first = Sound("click");  // 3 frames
  auto* source = first->Source();
  scene.Step(9);
  auto second = Sound("click");
  EXPECT_EQ(second, first) << "one instance per bank object";
  EXPECT_EQ(second->Source(), source);
  EXPECT_TRUE(source->IsPlaying());
  // The first play's routine removes the instance when its 0.5 s are over.
  scene.Step(14);
  // About 9 + 3 + 14 = 26 frames have passed since the first play, short of its 30. Four more
  // reach the 30, although the restarted clip itself would have run about 12 frames longer.
  EXPECT_NE(first->Source(), nullptr);
  scene.Step(4);
  EXPECT_EQ(first->Source(), nullptr);
  EXPECT_EQ(audio()._audioGroups.begin()->second.InstanceCount(), 0u);
}

TEST_F(AudioManagerTest, TheFinishRoutineRunsOnGameTime) {
  engine::Time::timeScale = 2;  // 0.5 s of game time pass in 15 frames
  auto click = Sound("click");
  // At double speed each frame is 2/60 s: 10 frames make 0.33 s, still within the clip, and 16
  // make 0.53 s, past its end.
  scene.Step(10);
  EXPECT_NE(click->Source(), nullptr);
  scene.Step(6);
  EXPECT_EQ(click->Source(), nullptr);
  auto hum = Sound("engine");
  // 120 frames are 4 s of game time, eight lengths of the 0.5 s clip.
  scene.Step(120);
  EXPECT_NE(hum->Source(), nullptr) << "a looping sound has no finish routine";
}

TEST_F(AudioManagerTest, ResumeSoundEnablesAnObjectsSoundsAndRestartsTheLoopingOnes) {
  auto hum = Sound("engine");
  auto click = Sound("click");
  audio().StopAllSound();
  // This acts on one object's sounds and works even though the global switch is off. The click is
  // enabled but stays silent because it does not loop.
  audio().ResumeSound(*scene.ear);
  EXPECT_FALSE(audio().isPlaySound) << "the switch stays as it was";
  EXPECT_TRUE(hum->Source()->IsPlaying());
  EXPECT_TRUE(click->Source()->Enabled());
  EXPECT_FALSE(click->Source()->IsPlaying());
}

TEST_F(AudioManagerTest, RemovingAnInstanceDestroysItsSource) {
  auto music = audio().PlayMusic("bgm", 1);
  audio().RemoveAudioInstance(music);
  scene.Step();
  EXPECT_EQ(music->Source(), nullptr);
  EXPECT_EQ(audio()._audioGroups.begin()->second.InstanceCount(), 0u);
  // The test still holds the old instance, so its address cannot be reused and the comparison is
  // meaningful.
  EXPECT_NE(audio().PlayMusic("bgm", 1), music) << "a new play makes a new instance";
}

TEST_F(AudioManagerTest, ABankWithoutClipsIsRefusedByNameAndPlaysNothing) {
  EXPECT_EQ(ErrorOf([&] { audio().PlayMusic("silence", 1); }),
            "AudioManager.PlayMusic: the sound bank silence has no audio clips");
  EXPECT_EQ(SourcesOn(*scene.ear), 0u);

  // PlayMusic throws to its caller, but a sound's bank is examined after the load, when the call
  // has long returned, so the error goes to the log. The capture must exist before the sound is
  // played.
  const testsupport::LogCapture log;
  Sound("silence");
  EXPECT_EQ(log.Lines(engine::LogLevel::Error),
            std::vector<std::string>{"AudioManager.PlaySound: the sound bank silence has no audio clips"});
  EXPECT_EQ(SourcesOn(*scene.ear), 0u);

  AudioManager::AudioInstance empty(Bank("empty", {}), true);
  // The instance gives the bare message; the manager puts its own method name in front, as the
  // checks above show.
  EXPECT_EQ(ErrorOf([&] { empty.GetNextRandomClip(); }), "the sound bank empty has no audio clips");
}

TEST(AudioManagerListenerTest, WithoutAListenerEveryOperationThatNeedsItRaisesAClearError) {
  audiotest::Scene scene(false);
  AudioManager& audio = *scene.audio;
  scene.AddBank("bgm", Bank("bgm", {Tone("a", 300, 1)}));
  // Each name is both the trace label and the method name expected in the message, so it must
  // match the method its lambda calls.
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"PlayMusic", [&] { audio.PlayMusic("bgm", 1); }},
      {"PlaySound", [&] { audio.PlaySound("bgm", 1); }},
      {"StopMusic", [&] { audio.StopMusic("bgm"); }},
      {"StopSound", [&] { audio.StopSound("bgm"); }},
      {"RemoveAudioInstance",
       [&] {
         // The manager never created this instance, and its bank is empty, yet the missing
         // listener is what gets reported.
         audio.RemoveAudioInstance(std::make_shared<AudioManager::AudioInstance>(Bank("x", {}), true));
       }},
      {"ResumeAllMusic", [&] { audio.ResumeAllMusic(); }},
      {"StopAllMusic", [&] { audio.StopAllMusic(); }},
      {"ResumeAllSound", [&] { audio.ResumeAllSound(); }},
      {"StopAllSound", [&] { audio.StopAllSound(); }},
  };
  for (const auto& [name, call] : operations) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ErrorOf(call),
              "AudioManager." + name +
                  ": no audio listener object (no object tagged \"MainCamera\" with a child, and "
                  "audioListener is not set)");
  }
  // StopAllMusic comes after ResumeAllMusic in the list, so a switch changed before the listener
  // check would be false here.
  EXPECT_TRUE(audio.isPlayMusic) << "a refused call changes nothing";
  EXPECT_EQ(audio.PlayMusic("nothing", 1), nullptr)
      << "a name without a bank fails before the listener is needed";
  // PlaySound is refused before it asks the loader for anything.
  EXPECT_EQ(scene.loader->requests, 0);
  // Volumes do not need the listener.
  audio.SetMusicVolume(0.5f);
  EXPECT_FLOAT_EQ(audio.musicVolume, 0.5f);

  // A listener set by hand serves, and one that is destroyed is missing again.
  auto carrier = engine::SceneObject::Create("Carrier");
  audio.audioListener = carrier;
  EXPECT_NE(audio.PlayMusic("bgm", 1), nullptr);
  // The local carrier still owns the object, so the manager's weak reference has not expired. It
  // must also treat a destroyed object as missing.
  engine::SceneObject::DestroyImmediate(carrier.get());
  EXPECT_NE(ErrorOf([&] { audio.StopAllMusic(); }).find("no audio listener object"), std::string::npos);
}

}  // namespace
