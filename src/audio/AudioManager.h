#pragma once
// AudioManager: music and sound effects for the scripts ("AudioManager" in scene files; field
// "audioListener", the name of the object to carry the sources when no object is tagged
// "MainCamera"). Each sound is a sound bank loaded through the asset manager; the manager
// puts one audio source per bank on the listener object, groups the sources per object,
// picks clips without repeating the previous pick, keeps a switch and a volume for music and
// for sounds, and removes a non-looping sound's source once its clip has had time to end (on
// game time). A component singleton of the main scene. Main thread only.
//
// Operations that need the listener object throw std::runtime_error naming what is missing
// when there is none; a bank without clips is refused with an error naming it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Singleton.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundBank.h"

class AudioManager : public SingletonMono<AudioManager> {
 public:
  // One playing or paused source.
  class AudioInstance {
   public:
    AudioInstance(std::shared_ptr<engine::SoundBank> bank, bool music);
    AudioInstance(const AudioInstance&) = delete;
    AudioInstance& operator=(const AudioInstance&) = delete;
    // Destroys the source.
    ~AudioInstance();

    std::weak_ptr<engine::AudioSource> audioSource;
    std::shared_ptr<engine::SoundBank> soundBank;
    bool isMusic;
    std::string pathName;
    int32_t _lastRandomClip = 0;

    // A clip chosen at random, never the previous pick twice in a row; throws
    // std::runtime_error for a bank without clips.
    std::shared_ptr<engine::AudioClip> GetNextRandomClip();
    // The source while it is not destroyed, else nullptr.
    engine::AudioSource* Source() const;
  };

  // The instances on one scene object, one per bank object, in the order they were added.
  class AudioGroup {
   public:
    std::vector<std::pair<const engine::SoundBank*, std::shared_ptr<AudioInstance>>> _instanceMap;

    size_t InstanceCount() const { return _instanceMap.size(); }
    void AddAudioInstance(std::shared_ptr<AudioInstance> instance);
    // Removes the entry of the instance's bank, whichever instance it holds.
    void RemoveAudioInstance(const AudioInstance& instance);
    std::shared_ptr<AudioInstance> GetAudioInstance(const engine::SoundBank* forSoundBank) const;
    std::shared_ptr<AudioInstance> GetAudioInstance(const std::string& pathName) const;
  };

  std::weak_ptr<engine::SceneObject> audioListener;
  std::map<std::weak_ptr<engine::SceneObject>, AudioGroup, std::owner_less<>> _audioGroups;
  bool isPlayMusic = true;
  bool isPlaySound = true;
  float musicVolume = 0.3f;
  float soundVolume = 0.3f;

  // volumeScale is accepted and has no effect: the manager's volume applies. Nothing when
  // the name has no bank.
  std::shared_ptr<AudioInstance> PlayMusic(const std::string& name, float volumeScale);
  void StopMusic(const std::string& name);
  void PlaySound(const std::string& name, float volumeScale);
  void StopSound(const std::string& name);
  void RemoveAudioInstance(const std::shared_ptr<AudioInstance>& audioInstance);
  void ResumeAllMusic();
  void StopAllMusic();
  void ResumeAllSound();
  void StopAllSound();
  void ResumeSound(engine::SceneObject& listener);
  void SetMusicVolume(float vol);
  void SetSoundVolume(float vol);

  // Draws a clip index in 0 .. n-1 (uniform unless tests give a fixed sequence).
  static inline std::function<int(int n)> randomIndex;

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"audioListener"}; }

 protected:
  void OnWake() override;
  void OnStart() override;

 private:
  AudioGroup* GetAudioGroup(const engine::SceneObject& forSource);
  AudioGroup& GetOrAddAudioGroup(engine::SceneObject& forSource);
  std::shared_ptr<AudioInstance> GetOrAddAudioInstance(engine::SceneObject& forSource,
                                                       const std::shared_ptr<engine::SoundBank>& soundBank,
                                                       bool isMusic);
  engine::Routine SoundPlayFinished(double time, std::shared_ptr<AudioInstance> audioInstance);
  // The listener object, or std::runtime_error naming the operation and what is missing.
  engine::SceneObject& Listener(const char* operation) const;
  void StopByName(const char* operation, const std::string& name);
  // Sets the music or sound switch and enables or disables that kind's sources in the
  // listener's group.
  void SetSwitch(const char* operation, bool music, bool on);
  void SetVolume(bool music, float vol);

  std::string listenerName_;  // from the scene file
};
