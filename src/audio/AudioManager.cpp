// The audio manager: banks to sources on the listener object, switches and volumes.

#include "audio/AudioManager.h"

#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "assets/AssetManager.h"
#include "assets/PathUtils.h"
#include "engine/Log.h"
#include "engine/ScriptSite.h"
#include "engine/Time.h"

using engine::AudioSource;
using engine::SceneObject;
using engine::SoundBank;

namespace {

// Gives an index from 0 to n - 1; n must be at least 1. When randomIndex is set it decides alone,
// and its result is used unchecked. The distribution includes both ends, hence n - 1.
int DrawIndex(int n) {
  if (AudioManager::randomIndex) return AudioManager::randomIndex(n);
  static std::mt19937 random{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, n - 1)(random);
}

// The operation name serves only the error text.
AssetManager& Assets(const char* operation) {
  auto* assets = AssetManager::Instance();
  if (!assets || assets->IsDestroyed())
    throw std::runtime_error(std::string("AudioManager.") + operation +
                             ": there is no AssetManager to load the sound bank");
  return *assets;
}

}  // namespace

AudioManager::AudioInstance::AudioInstance(std::shared_ptr<SoundBank> bank, bool music)
    : soundBank(std::move(bank)), isMusic(music) {}

// Runs when the last holder lets go. A script may hold an instance long after its removal, which
// is why RemoveAudioInstance destroys the source itself and does not wait for this.
AudioManager::AudioInstance::~AudioInstance() {
  if (auto* source = Source()) {
    source->Stop();
    SceneObject::DestroyComponent(source);
  }
}

// A destroyed component can still be locked while something holds it, so both tests are needed.
// The pointer returned carries no ownership: use it at once and do not store it.
AudioSource* AudioManager::AudioInstance::Source() const {
  auto source = audioSource.lock();
  return source && !source->IsDestroyed() ? source.get() : nullptr;
}

// Avoids playing the same clip twice in a row by stepping to the next one. With 3 clips and 2
// played last, drawing 2 again gives (2 + 1) % 3 = 0. With a single clip the step gives (0 + 1) %
// 1 = 0, so it repeats.
std::shared_ptr<engine::AudioClip> AudioManager::AudioInstance::GetNextRandomClip() {
  const int n = static_cast<int>(soundBank->audioClips.size());
  if (n == 0) throw std::runtime_error("the sound bank " + soundBank->Name() + " has no audio clips");
  int r = DrawIndex(n);
  if (r == _lastRandomClip) r = (r + 1) % n;
  _lastRandomClip = r;
  return soundBank->audioClips[static_cast<size_t>(r)];
}

// The key is a bare pointer, kept valid by the instance's own hold on its bank. Duplicates are not
// checked here; GetOrAddAudioInstance looks first.
void AudioManager::AudioGroup::AddAudioInstance(std::shared_ptr<AudioInstance> instance) {
  const SoundBank* bank = instance->soundBank.get();
  _instanceMap.emplace_back(bank, std::move(instance));
}

// Matches by bank, not by instance, in line with the rule of one entry per bank.
void AudioManager::AudioGroup::RemoveAudioInstance(const AudioInstance& instance) {
  std::erase_if(_instanceMap, [&](const auto& entry) { return entry.first == instance.soundBank.get(); });
}

std::shared_ptr<AudioManager::AudioInstance> AudioManager::AudioGroup::GetAudioInstance(
    const SoundBank* forSoundBank) const {
  for (const auto& [bank, instance] : _instanceMap)
    if (bank == forSoundBank) return instance;
  return nullptr;
}

// pathName is the short name given to PlayMusic or PlaySound, set anew at each play, so a bank is
// found under the name it was last played by.
std::shared_ptr<AudioManager::AudioInstance> AudioManager::AudioGroup::GetAudioInstance(
    const std::string& pathName) const {
  for (const auto& [bank, instance] : _instanceMap)
    if (instance->pathName == pathName) return instance;
  return nullptr;
}

void AudioManager::OnWake() {
  SingletonMono<AudioManager>::OnWake();
}

// The first child of the main camera takes precedence, even over a listener that was set earlier.
// The name from the scene file is tried only when there is no such child.
void AudioManager::OnStart() {
  if (auto* camera = SceneObject::FindWithTag("MainCamera")) {
    if (camera->transform().ChildCount() > 0) {
      audioListener = camera->transform().GetChild(0).Object().weak_from_this();
      return;
    }
    engine::Log::Warning(
        "AudioManager: the object tagged \"MainCamera\" has no child to carry the audio sources");
  }
  // A listener already assigned and still alive is kept.
  if (!listenerName_.empty() && audioListener.expired()) {
    if (auto* named = SceneObject::Find(listenerName_))
      audioListener = named->weak_from_this();
    else
      engine::Log::Warning("AudioManager: no object " + listenerName_ + " for the audio listener");
  }
}

// Only stores the name; OnStart looks the object up. A missing field keeps the present name.
void AudioManager::Configure(const nlohmann::json& fields) {
  listenerName_ = fields.value("audioListener", listenerName_);
}

SceneObject& AudioManager::Listener(const char* operation) const {
  auto listener = audioListener.lock();
  if (!listener || listener->IsDestroyed())
    throw std::runtime_error(std::string("AudioManager.") + operation +
                             ": no audio listener object (no object tagged \"MainCamera\" with a child, and "
                             "audioListener is not set)");
  return *listener;
}

// Looks without creating, whereas GetOrAddAudioGroup makes an empty group for an object it does
// not know.
AudioManager::AudioGroup* AudioManager::GetAudioGroup(const SceneObject& forSource) {
  auto it = _audioGroups.find(forSource.weak_from_this());
  return it == _audioGroups.end() ? nullptr : &it->second;
}

AudioManager::AudioGroup& AudioManager::GetOrAddAudioGroup(SceneObject& forSource) {
  return _audioGroups[forSource.weak_from_this()];
}

// Keeps one source per bank on each object: playing a bank again reuses its instance, with the
// settings and isMusic it was made with. A new source is set up fully before it joins the group.
std::shared_ptr<AudioManager::AudioInstance> AudioManager::GetOrAddAudioInstance(
    SceneObject& forSource, const std::shared_ptr<SoundBank>& soundBank, bool isMusic) {
  AudioGroup& group = GetOrAddAudioGroup(forSource);
  if (auto existing = group.GetAudioInstance(soundBank.get())) return existing;
  auto instance = std::make_shared<AudioInstance>(soundBank, isMusic);
  auto* source = forSource.AddComponent<AudioSource>();
  source->spatial = soundBank->isSpatial;
  source->spatialBlend = soundBank->isSpatial ? 1.0f : 0.0f;
  source->loop = soundBank->isLooping;
  source->minDistance = soundBank->minDistance;
  source->maxDistance = soundBank->maxDistance;
  source->rolloff = engine::AudioRolloff::Linear;
  source->outputMixerGroup = soundBank->audioMixerGroup;
  // The instance holds the source weakly; the object it was added to owns it.
  instance->audioSource = std::static_pointer_cast<AudioSource>(forSource.ComponentPtr(source));
  group.AddAudioInstance(instance);
  return instance;
}

// Loads synchronously. A missing bank gives nullptr before the listener is looked at, while a
// missing listener or an empty bank throws. The second argument is ignored.
std::shared_ptr<AudioManager::AudioInstance> AudioManager::PlayMusic(const std::string& name, float) {
  auto bank = Assets("PlayMusic").LoadAsset<SoundBank>(PathUtils::GetAudioPath(name));
  if (!bank) return nullptr;
  SceneObject& listener = Listener("PlayMusic");
  // Checked before the instance is made, so an empty bank leaves no source behind on the listener.
  if (bank->audioClips.empty())
    throw std::runtime_error("AudioManager.PlayMusic: the sound bank " + name + " has no audio clips");
  auto instance = GetOrAddAudioInstance(listener, bank, true);
  AudioSource* source = instance->Source();
  source->volume = musicVolume;
  // With music switched off the source is still made, but disabled, so that ResumeAllMusic can
  // find and enable it.
  source->SetEnabled(isPlayMusic);
  source->clip = instance->GetNextRandomClip();
  source->Play();
  instance->pathName = name;
  return instance;
}

// With sounds switched off nothing is loaded. Otherwise the call returns once the load has been
// started, and the sound starts from the completion.
void AudioManager::PlaySound(const std::string& name, float) {
  if (!isPlaySound) return;
  // The result is not needed: this makes a missing listener throw to the caller now, not just be
  // logged after the load.
  Listener("PlaySound");
  // Captured weakly below, so a pending load does not keep the manager alive.
  auto self = std::static_pointer_cast<AudioManager>(Object().ComponentPtr(this));
  // The load ends after the call has returned: what goes wrong names the script line that asked.
  const std::string path = PathUtils::GetAudioPath(name);
  Assets("PlaySound")
      .LoadAssetAsync<SoundBank>(path, [weak = std::weak_ptr(self), name, path,
                                        site = engine::ScriptSite::At()](std::shared_ptr<SoundBank> bank) {
        auto manager = weak.lock();
        if (!manager || manager->IsDestroyed()) return;
        if (!bank) {
          engine::Log::Error("AudioManager.PlaySound(\"" + name + "\")" + site + ": no sound bank " + path);
          return;
        }
        // The call has returned by now: what goes wrong is logged.
        if (bank->audioClips.empty()) {
          engine::Log::Error("AudioManager.PlaySound: the sound bank " + name + " has no audio clips");
          return;
        }
        // Looked up again because the listener may have been destroyed or replaced while the bank
        // was loading.
        auto listener = manager->audioListener.lock();
        if (!listener || listener->IsDestroyed()) {
          engine::Log::Error("AudioManager.PlaySound: the audio listener object is gone; " + name +
                             " not played");
          return;
        }
        auto instance = manager->GetOrAddAudioInstance(*listener, bank, false);
        AudioSource* source = instance->Source();
        source->volume = manager->soundVolume;
        // Volume and switch are read now, not at the call, so a StopAllSound made during the load
        // leaves this source disabled.
        source->SetEnabled(manager->isPlaySound);
        source->clip = instance->GetNextRandomClip();
        source->playOnEnable = false;
        instance->pathName = name;
        source->Play();
        // A one-shot is removed after its clip's length; a looping sound stays until it is stopped
        // or removed.
        if (!source->loop)
          manager->StartRoutine(manager->SoundPlayFinished(source->clip->Length(), instance));
      });
}

// The instance is taken by value so that the routine has its own hold across the wait; a reference
// could dangle by the time it resumes.
engine::Routine AudioManager::SoundPlayFinished(double time, std::shared_ptr<AudioInstance> audioInstance) {
  co_await engine::Wait::Seconds(time);
  RemoveAudioInstance(audioInstance);
}

void AudioManager::RemoveAudioInstance(const std::shared_ptr<AudioInstance>& audioInstance) {
  if (!audioInstance) throw std::invalid_argument("AudioManager.RemoveAudioInstance needs an audio instance");
  SceneObject& listener = Listener("RemoveAudioInstance");
  // Drops the group's hold first. The caller still has the instance, so its destructor has not run
  // and the source is stopped and destroyed below.
  if (auto* group = GetAudioGroup(listener)) group->RemoveAudioInstance(*audioInstance);
  if (auto* source = audioInstance->Source()) {
    source->Stop();
    SceneObject::DestroyComponent(source);
  }
}

// Searches music and sounds alike, since the name alone decides. A name that is not playing does
// nothing, but a missing listener throws.
void AudioManager::StopByName(const char* operation, const std::string& name) {
  SceneObject& listener = Listener(operation);
  auto* group = GetAudioGroup(listener);
  if (!group) return;
  // A hold of its own, which keeps the instance alive while the group drops its entry.
  auto instance = group->GetAudioInstance(name);
  if (!instance) return;
  if (auto* source = instance->Source()) source->Stop();
  RemoveAudioInstance(instance);
}

void AudioManager::StopMusic(const std::string& name) {
  StopByName("StopMusic", name);
}
void AudioManager::StopSound(const std::string& name) {
  StopByName("StopSound", name);
}

// The listener is resolved before the switch is set, so a throw leaves the switch unchanged. The
// switch is set even when there is no group yet, because later plays read it.
void AudioManager::SetSwitch(const char* operation, bool music, bool on) {
  auto* group = GetAudioGroup(Listener(operation));
  (music ? isPlayMusic : isPlaySound) = on;
  if (!group) return;
  // Walks a copy, so the loop and the instances in it stay valid even if the group changes
  // meanwhile.
  for (const auto& [bank, instance] : std::vector(group->_instanceMap))
    if (instance->isMusic == music)
      if (auto* source = instance->Source()) source->SetEnabled(on);
}

void AudioManager::ResumeAllMusic() {
  SetSwitch("ResumeAllMusic", true, true);
}
void AudioManager::StopAllMusic() {
  SetSwitch("StopAllMusic", true, false);
}
void AudioManager::ResumeAllSound() {
  SetSwitch("ResumeAllSound", false, true);
}
void AudioManager::StopAllSound() {
  SetSwitch("StopAllSound", false, false);
}

// Works on the object passed in, which need not be the manager's listener, and leaves isPlaySound
// as it is. Looping sounds are started again; one-shots are only enabled.
void AudioManager::ResumeSound(SceneObject& listener) {
  auto* group = GetAudioGroup(listener);
  if (!group) return;
  for (const auto& [bank, instance] : std::vector(group->_instanceMap)) {
    if (instance->isMusic) continue;
    auto* source = instance->Source();
    if (!source) continue;
    source->SetEnabled(true);
    if (source->loop) source->Play();
  }
}

// Covers the groups of all objects, unlike SetSwitch, which reaches only the current listener's.
void AudioManager::SetVolume(bool music, float vol) {
  for (auto& [object, group] : _audioGroups)
    for (const auto& [bank, instance] : group._instanceMap)
      if (instance->isMusic == music)
        if (auto* source = instance->Source()) source->volume = vol;
}

// The stored value is for sources played later, the loop for those that exist. The volume is
// passed on as given, without clamping.
void AudioManager::SetMusicVolume(float vol) {
  musicVolume = vol;
  SetVolume(true, vol);
}

// Sounds still loading pick up the stored value when their load completes.
void AudioManager::SetSoundVolume(float vol) {
  soundVolume = vol;
  SetVolume(false, vol);
}
