/*
 * Carries edits of the game's source files into the running game. The watcher's callback only
 * queues bursts under the mutex; Apply takes the queue, sorts the changed paths by kind and
 * handles scripts, the resource set, UI packages and animation clips in that order. Each step logs
 * its own failures and adds its successes to a shared Batch, so a bad file of one kind does not
 * hold up the other kinds. If anything was applied, the Lua reload hook runs once at the end.
 */
#include "reload/LiveReload.h"

#include <optional>
#include <set>
#include <stdexcept>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include "assets/AssetBundleLoader.h"
#include "assets/AssetManager.h"
#include "assets/PathUtils.h"
#include "common/CommonConfigs.h"
#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "engine/Trace.h"
#include "engine/World.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/render/Material.h"
#include "formats/VersionData.h"
#include "pack/FileWriter.h"
#include "pack/ResPacker.h"
#include "pack/ScriptPacker.h"
#include "script/LuaManager.h"
#include "ui/Package.h"

namespace fs = std::filesystem;

namespace reload {

// The two lists can differ: a repacked resource set announces each changed source file, but logs
// one entry for the repack plus one for each material or atlas refreshed.
struct LiveReload::Batch {
  std::vector<std::string> announced;  // what MainReload is told of
  std::vector<std::string> applied;    // for the log line
};

namespace {

void Say(const std::string& line) {
  engine::Log::Info("live reload: " + line);
}

void Fail(const std::string& line) {
  engine::Log::Error("live reload: " + line + "; the running game keeps what it had");
}

// The Lua compiler's message for a source that does not compile ("scripts/x.lua:3: ..."),
// or nothing.
std::optional<std::string> CompileError(const fs::path& file, const std::string& shownAs) {
  std::string source;
  try {
    source = pack::ReadWholeFile(file);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  // A fresh state without libraries is enough, as the chunk is compiled and never run; the game's
  // own Lua state stays untouched.
  lua_State* L = luaL_newstate();
  std::optional<std::string> error;
  // The "@" marks the chunk name as a file name, so that messages begin with it, and "t" accepts
  // source text only, not precompiled chunks.
  if (luaL_loadbufferx(L, source.data(), source.size(), ("@" + shownAs).c_str(), "t") != LUA_OK)
    error = lua_tostring(L, -1);
  // The message has been copied into error by now; the text lua_tostring returned is gone once the
  // state is closed.
  lua_close(L);
  return error;
}

template <class Version>
Version ReadVersion(const fs::path& file) {
  Version version;
  try {
    version.FromText(pack::ReadWholeFile(file));
  } catch (const std::exception&) {
    // No version file yet, or a damaged one: the packer writes a new one.
  }
  return version;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

LiveReload::LiveReload(const fs::path& gameDir) : gameDir_(gameDir) {
  const std::vector<fs::path> roots = {gameDir / "scripts", gameDir / "res", gameDir / "resources",
                                       gameDir / "scenes"};
  // Nothing but the queue is touched here, so game objects change only inside Apply.
  watcher_ = std::make_unique<SourceWatcher>(roots, kSettle, [this](SourceWatcher::Burst burst) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(burst));
  });
  Say("watching " + Joined({"scripts/", "res/", "resources/", "scenes/"}) + " in " + gameDir.string());
}

std::string LiveReload::Relative(const fs::path& path) const {
  // Works on the text of the path alone, so a deleted file is fine too. The generic form has
  // forward slashes, which the prefix tests in Apply rely on.
  return path.lexically_relative(gameDir_).generic_string();
}

void LiveReload::Apply() {
  std::vector<SourceWatcher::Burst> bursts;
  {
    std::lock_guard lock(mutex_);
    // The swap empties the queue and keeps the lock short: a burst that arrives during a slow
    // repack is queued without waiting and handled by the next Apply.
    bursts.swap(pending_);
  }
  if (bursts.empty()) return;
  const engine::TraceSpan span("live reload");
  // The set merges a file that appears in several bursts, so it is handled once.
  std::set<fs::path> paths;
  for (const auto& burst : bursts) paths.insert(burst.paths.begin(), burst.paths.end());
  std::vector<fs::path> scripts, resourceSet, packages, clips;
  bool scenes = false;
  for (const auto& path : paths) {
    const std::string relative = Relative(path);
    // "scripts/ui/main.lua" gives "scripts"; a path without a slash gives itself, as npos takes
    // the whole text.
    const std::string top = relative.substr(0, relative.find('/'));
    if (top == "scripts" && path.extension() == ".lua")
      scripts.push_back(path);
    else if (top == "res")
      resourceSet.push_back(path);
    else if (relative.starts_with("resources/GUI/") && path.extension() == ".json")
      packages.push_back(path);
    else if (relative.starts_with("resources/") && path.extension() == ".anim")
      clips.push_back(path);
    else if (top == "scenes")
      scenes = true;
    else if (std::error_code error; top == "resources" && fs::is_regular_file(path, error))
      Say(relative + " changed: files of this kind are read again at the next start");
  }
  if (scenes && !sceneNoted_) {
    sceneNoted_ = true;
    Say("a scene changed: scenes are not reloaded while the game runs; restart to see it");
  }
  Batch batch;
  if (!scripts.empty()) ApplyScripts(scripts, batch);
  if (!resourceSet.empty()) ApplyResourceSet(resourceSet, batch);
  if (!packages.empty()) ApplyUiPackages(packages, batch);
  if (!clips.empty()) ApplyAnimationClips(clips, batch);
  // Failures have been logged by the steps themselves, so with nothing applied the hook is not
  // called.
  if (batch.applied.empty()) return;
  // Bursts are queued at the back, so the front one is the earliest and the time includes the wait
  // in the queue.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          bursts.front().firstSeen);
  Say("applied " + Joined(batch.applied) + " (" + std::to_string(took.count()) + " ms after the change)");
  // Called after all the steps, so the hook finds every kind of change already in place.
  LuaManager::CallReloadHook(batch.announced);
}

// Compiles every changed file before packing, and one error stops the step, because the packer is
// given the whole scripts folder and not just the good files. The loop still goes on after an
// error, so that all broken files are logged in one go.
void LiveReload::ApplyScripts(const std::vector<fs::path>& files, Batch& batch) {
  std::vector<std::string> modules;
  bool failed = false;
  for (const auto& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;  // removed: the loaded module stays as it is
    if (auto message = CompileError(file, Relative(file))) {
      Fail(*message);
      failed = true;
      continue;
    }
    std::string module = file.lexically_relative(gameDir_ / "scripts").generic_string();
    // Apply lets only the extension ".lua" through, so four characters can be cut: "ui/main.lua"
    // becomes "ui/main".
    module.resize(module.size() - 4);  // ".lua"
    modules.push_back(std::move(module));
  }
  if (failed || modules.empty()) return;
  const fs::path packaged = gameDir_ / "packaged";
  pack::ScriptPacker::Options options;
  options.patchVersion = ReadVersion<Velmora::ScriptVersionData>(packaged / "script_version").patchVersion;
  options.offset = CommonConfigs::isABEncrypt;
  try {
    pack::ScriptPacker::Pack(gameDir_ / "scripts", packaged, options);
  } catch (const std::exception& e) {
    Fail(std::string("scripts/: ") + e.what());
    return;
  }
  // Modules fail one by one: a failed one is logged and left out of both lists, while the others
  // count as applied.
  auto reload = LuaManager::ReloadModules((packaged / "Script").string(), modules);
  for (const auto& [module, error] : reload.failed) Fail(module + ": " + error);
  for (const auto& module : modules) {
    if (reload.failed.contains(module)) continue;
    batch.announced.push_back(module);
    batch.applied.push_back(module);
  }
}

void LiveReload::ApplyResourceSet(const std::vector<fs::path>& files, Batch& batch) {
  const fs::path packaged = gameDir_ / "packaged";
  // Has to be read before Pack writes the folder anew, since the loop below finds the changed
  // bundles by comparing the old and new md5 values.
  const auto before = ReadVersion<Velmora::ResVersionData>(packaged / "res_version");
  pack::ResPacker::Options options;
  options.platformName = CommonConfigs::platformName;
  options.resVersion = before.resVersion;
  options.packageVersion = before.packageVersion;
  options.offset = CommonConfigs::isABEncrypt;
  try {
    pack::ResPacker::Pack(gameDir_ / "res", packaged, options);
    AssetBundleLoader::ReloadManifests();
  } catch (const std::exception& e) {
    Fail(std::string("res/: ") + e.what());
    return;
  }
  const auto after = ReadVersion<Velmora::ResVersionData>(packaged / "res_version");
  for (const auto& [name, md5] : after.files) {
    const std::string* previous = before.files.Find(name);
    // A bundle with no earlier entry counts as changed, so with no version file beforehand every
    // bundle does.
    if (previous && *previous == md5) continue;
    // Renderers share a material by name: the one in use takes the new values.
    if (name.ends_with(".matab")) {
      const std::string material = fs::path(name).stem().string();
      // A material that is not in the library is skipped, as there is no shared object to update.
      if (auto shared = engine::MaterialLibrary::Find(material)) {
        const fs::path source = gameDir_ / "res" / "Material" / (material + ".mat");
        try {
          // The values come from the source file, "Foo.matab" leading to res/Material/Foo.mat, and
          // not from the bundle. The file is read and parsed in full before TakeValues runs, so a
          // malformed one leaves the material as it was.
          shared->TakeValues(
              *engine::Material::FromJson(material, nlohmann::json::parse(pack::ReadWholeFile(source))));
          batch.applied.push_back("material " + material);
        } catch (const std::exception& e) {
          Fail("material " + material + ": " + e.what());
        }
      }
      continue;
    }
    // The UI finds its atlases by name at every draw, and loading an atlas registers it under
    // its name: loading a shown atlas's new bundle puts the new sprites on screen.
    if (!name.ends_with(".spriteatlasab")) continue;
    const std::string atlas = fs::path(name).stem().string();
    auto* assets = AssetManager::Instance();
    // Only an atlas that is already registered is loaded again; the rest are passed over here.
    if (!engine::SpriteAtlases::Find(atlas) || !assets || !assets->abLoader) continue;
    try {
      assets->LoadAsset<engine::SpriteAtlas>(
          PathUtils::GetAssetBundleNameWithPath(PathUtils::GetAtlasPath(atlas), PathUtils::assetRoot()));
      batch.applied.push_back("sprite atlas " + atlas);
    } catch (const std::exception& e) {
      Fail("sprite atlas " + atlas + ": " + e.what());
    }
  }
  // Lists the source files, removed ones included, not the bundles. This is reached even if a
  // material or atlas failed above, because the repack itself succeeded.
  for (const auto& file : files) batch.announced.push_back(Relative(file));
  batch.applied.push_back("res/ (repacked)");
}

void LiveReload::ApplyUiPackages(const std::vector<fs::path>& files, Batch& batch) {
  for (const auto& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    // "resources/GUI/Main.json" gives "GUI/Main".
    const std::string resourcePath = (fs::path("GUI") / file.stem()).generic_string();
    try {
      ui::Packages::Reload(resourcePath);
    } catch (const std::exception& e) {
      Fail(Relative(file) + ": " + e.what());
      // Each package stands alone: a failed one is neither announced nor logged as applied, and
      // the loop goes on.
      continue;
    }
    batch.announced.push_back(resourcePath);
    batch.applied.push_back(resourcePath);
  }
}

void LiveReload::ApplyAnimationClips(const std::vector<fs::path>& files, Batch& batch) {
  for (const auto& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) continue;
    fs::path resource = file.lexically_relative(gameDir_ / "resources");
    // "resources/anim/walk.anim" becomes "anim/walk", the form that Load takes and that is
    // compared with the clip's resourcePath below.
    const std::string resourcePath = resource.replace_extension().generic_string();
    std::shared_ptr<engine::AnimationClip> clip;
    try {
      // Loaded before any animator is touched, so a damaged file leaves them all with their old
      // clip.
      clip = engine::AnimationClip::Load(resourcePath);
    } catch (const std::exception& e) {
      Fail(Relative(file) + ": " + e.what());
      continue;
    }
    // Every animator that read its clip of that name from this file gets the new one.
    int animators = 0;
    engine::World::Get().ForEachObject([&](engine::SceneObject& object) {
      for (const auto& component : object.Components()) {
        auto* animator = dynamic_cast<engine::Animator*>(component.get());
        auto held = animator ? animator->GetClip(clip->Name()) : nullptr;
        // The name alone does not settle it, as another file may hold a clip of the same name; the
        // path has to match too.
        if (!held || held->resourcePath != resourcePath) continue;
        animator->ReplaceClip(clip);
        ++animators;
      }
    });
    // Announced even when no animator held the clip; the log line then says 0 animators.
    batch.announced.push_back(resourcePath);
    batch.applied.push_back(resourcePath + " (" + std::to_string(animators) +
                            (animators == 1 ? " animator)" : " animators)"));
  }
}

}  // namespace reload
