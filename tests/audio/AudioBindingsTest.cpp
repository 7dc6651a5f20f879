// The scripts' view of audio: every bound member of the audio manager reached from Lua, the
// instance it hands back, host errors arriving as script errors, and the scene-file form of
// the audio components.

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "assets/AssetBindings.h"
#include "audio/AudioBindings.h"
#include "audio/AudioConfig.h"
#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

using audiotest::Bank;
using audiotest::Tone;

namespace {

// Drives the audio manager and the audio components through short Lua snippets, then checks the
// results both from Lua and on the host objects behind them. The fixture binds the engine, assets
// and audio into one Lua state and fills a test scene with sound banks. Each test starts with the
// script global `audio` holding the manager's instance, and later steps in a test build on the
// playing state left by earlier ones.
class AudioBindingsTest : public testsupport::LuaTest {
 protected:
  AudioBindingsTest() {
    BindEngine(lua);
    BindAssets(lua);
    BindAudio(lua);
    RegisterAudioComponents();
    engine::Audio::RegisterComponents();
    // The banks differ on purpose: two clips make the choice of the next clip visible, and a bank
    // without clips makes playing it fail.
    scene.AddBank("bgm", Bank("bgm", {Tone("low", 300, 1), Tone("high", 500, 1)}));
    scene.AddBank("hum", Bank("hum", {Tone("hum", 100, 1)}, true));
    scene.AddBank("silence", Bank("silence", {}));
    Run("audio = CS.AudioManager.Instance");
  }

  audiotest::Scene scene;
};

TEST_F(AudioBindingsTest, MusicFromLua) {
  Run("music = audio:PlayMusic('bgm', 0.5)");
  EXPECT_EQ(Eval<std::string>("music.pathName"), "bgm");
  EXPECT_TRUE(Eval<bool>("music.isMusic"));
  // Index 1 is the second clip, "high". With two clips the next pick must be the other one, index
  // 0, so GetNextRandomClip below returns "low".
  EXPECT_EQ(Eval<int>("music._lastRandomClip"), 1);
  EXPECT_EQ(Eval<std::string>("music.soundBank.name"), "bgm");
  EXPECT_TRUE(Eval<bool>("music.audioSource.isPlaying"));
  EXPECT_DOUBLE_EQ(Eval<double>("music.audioSource.clip.length"), 1.0);
  EXPECT_EQ(Eval<std::string>("music:GetNextRandomClip().name"), "low");
  EXPECT_EQ(Eval<std::string>("audio.audioListener.name"), "Ear");
  // An unknown bank name yields nil, while a known bank without clips raises an error, as
  // HostErrorsReachTheScripts checks.
  EXPECT_TRUE(Eval<bool>("audio:PlayMusic('nothing', 1) == nil"));

  Run("audio:StopAllMusic()");
  // The `or` is false only if both the manager's flag and the source's playback are off.
  EXPECT_FALSE(Eval<bool>("audio.isPlayMusic or music.audioSource.isPlaying"));
  Run("audio:ResumeAllMusic()");
  EXPECT_TRUE(Eval<bool>("audio.isPlayMusic and music.audioSource.isPlaying"));
  Run("audio:SetMusicVolume(0.6)");
  EXPECT_FLOAT_EQ(Eval<float>("music.audioSource.volume"), 0.6f);
  Run("audio:StopMusic('bgm')");
  EXPECT_FALSE(Eval<bool>("music.audioSource.isPlaying"));
  Run("audio:RemoveAudioInstance(audio:PlayMusic('bgm', 1))");
}

TEST_F(AudioBindingsTest, SoundsFromLua) {
  Run("audio:SetSoundVolume(0.4); audio:PlaySound('hum', 1)");
  // The sound's bank loads over several frames, so the instance can be looked up only after
  // asyncFrames + 1 steps.
  scene.Step(scene.loader->asyncFrames + 1);
  auto hum = scene.audio->_audioGroups.begin()->second.GetAudioInstance("hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_FLOAT_EQ(hum->Source()->volume, 0.4f);
  Run("audio:StopAllSound()");
  EXPECT_FALSE(hum->Source()->IsPlaying());
  // Resuming all sound does not restart the stopped source. It plays again only once ResumeSound
  // is given the listener object it belongs to.
  Run("audio:ResumeAllSound()");
  EXPECT_FALSE(hum->Source()->IsPlaying());
  Run("audio:ResumeSound(audio.audioListener)");
  EXPECT_TRUE(hum->Source()->IsPlaying());
  Run("audio:StopSound('hum')");
  EXPECT_FALSE(hum->Source()->IsPlaying());
}

TEST_F(AudioBindingsTest, HostErrorsReachTheScripts) {
  EXPECT_NE(ErrorOf("audio:PlayMusic('silence', 1)")
                .find("AudioManager.PlayMusic: the sound bank silence has no audio clips"),
            std::string::npos);
  // Scripts can clear the listener, and the host's complaint must then arrive as a script error
  // that names the method called.
  Run("audio.audioListener = nil");
  EXPECT_NE(ErrorOf("audio:StopAllSound()").find("AudioManager.StopAllSound: no audio listener object"),
            std::string::npos);
  Run("audio.audioListener = CS.Engine.SceneObject.Create('Other')");
  // Music played after the listener is replaced gets its source on the new object.
  EXPECT_EQ(Eval<std::string>("audio:PlayMusic('bgm', 1).audioSource.object.name"), "Other");
}

TEST_F(AudioBindingsTest, SceneFilesDescribeTheAudioComponents) {
  auto object = engine::Scenes::Build(nlohmann::json::parse(R"({
    "name": "Kiosk",
    "components": [
      { "type": "AudioConfig", "fields": { "audioName": "ticket", "audioType": "TicketOffice" } },
      { "type": "AudioSource", "fields": { "volume": 0.25, "loop": true, "playOnEnable": false,
          "spatial": true, "spatialBlend": 0.5, "minDistance": 2, "maxDistance": 20, "mixerGroup": "Kiosk" } },
      { "type": "AudioListener" } ] })"),
                                      nullptr);
  auto* config = object->GetComponent<AudioConfig>();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->audioName, "ticket");
  EXPECT_EQ(config->audioType, AudioType::TicketOffice);
  auto* source = object->GetComponent<engine::AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->volume, 0.25f);
  EXPECT_TRUE(source->loop && source->spatial && !source->playOnEnable);
  EXPECT_FLOAT_EQ(source->spatialBlend, 0.5f);
  EXPECT_EQ(source->outputMixerGroup->Name(), "Kiosk");
  EXPECT_NE(object->GetComponent<engine::AudioListener>(), nullptr);

  // Lua receives only a weak reference, so the local `object` must stay alive while the scripts
  // use `kiosk`.
  lua.Globals().Set("kiosk", object->weak_from_this());
  EXPECT_EQ(Eval<std::string>("CS.AudioConfig.Of(kiosk).audioName"), "ticket");
  // The enum reads as a number in Lua but can be assigned by name, as the next step does.
  EXPECT_EQ(Eval<int>("CS.AudioConfig.Of(kiosk).audioType"), 3);
  Run("CS.AudioConfig.Of(kiosk).audioType = 'Shop'");
  EXPECT_EQ(config->audioType, AudioType::Shop);

  // An unknown enum name and a clip path that cannot be resolved must each make the whole build
  // throw.
  for (const char* bad : {R"({"type": "AudioConfig", "fields": {"audioType": "Harbour"}})",
                          R"({"type": "AudioSource", "fields": {"clip": "Audio/none"}})"}) {
    SCOPED_TRACE(bad);
    nlohmann::json description = {{"name", "Bad"}, {"components", {nlohmann::json::parse(bad)}}};
    EXPECT_THROW(engine::Scenes::Build(description, nullptr), std::exception);
  }
}

}  // namespace
