// Building asset bundles from a resource source folder, with their manifest and res_version.

#include "pack/AssetBundlePacker.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/GameFile.h"
#include "engine/Scene.h"
#include "engine/SpriteAtlas.h"
#include "engine/Texture2D.h"
#include "engine/audio/SoundBank.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "formats/ContentFiles.h"
#include "formats/Md5.h"
#include "formats/VersionData.h"
#include "pack/BundleWriter.h"
#include "pack/FileWriter.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

using Json = nlohmann::ordered_json;

// One bundle before it is written. A Make function fills it from one source, Add files it under a
// bundle name, and Pack turns bytes and parts into archive entries. The dependencies stay source
// paths here, because the matching bundle names are complete only once Collect has gone through
// every source; Pack translates them through Sources::primary.
struct Bundle {
  std::string source;                     // the source it is made from
  std::vector<std::string> dependencies;  // sources
  engine::AssetType type;
  std::string bytes;                    // the asset's stored form
  std::vector<BundleAsset> parts = {};  // further assets the bundle holds (a sound bank's clips)
};

// Changes only the 26 ASCII letters, so the bytes of multi-byte UTF-8 characters pass through and
// the bundle names do not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::string Md5Of(std::string_view bytes) {
  Velmora::Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}

// A source's path without the folder prefix and the extension.
std::string Stem(const std::string& source, std::string_view prefix) {
  // The cut goes by the prefix's length alone, so the caller must have checked that the source
  // starts with it.
  std::string rest = source.substr(prefix.size());
  // Folders stay and only the last dot counts: "Prefab/ui/a.b.prefab" without "Prefab/" gives
  // "ui/a.b".
  return rest.substr(0, rest.rfind('.'));
}

Json ParseJson(const std::string& source, const std::string& bytes) {
  Json json = engine::GameFile::Parse(bytes, source);
  // The callers go on to index the result by key. On an array or a string that would throw an
  // error that does not name the source, and a null would silently turn into an object.
  if (!json.is_object())
    throw std::runtime_error(source + ": must be a JSON object, not " + std::string(json.type_name()));
  return json;
}

// A source the loader would warn about is refused: every issue, one a line.
void CheckSchema(const std::string& source, const Json& json, const engine::Schema& schema) {
  const auto issues = schema.Check(json);
  if (issues.empty()) return;
  // A single issue is thrown just as Describe words it. With three, the text is the source, then
  // ": 3 problems:", then three indented lines.
  std::string message = issues.size() == 1 ? "" : std::to_string(issues.size()) + " problems:";
  for (const auto& issue : issues)
    message += (issues.size() == 1 ? "" : "\n  ") + engine::GameFile::Describe(source, issue);
  throw std::runtime_error(issues.size() == 1 ? message : source + ": " + message);
}

// Takes the "dependencies" list out of a source's JSON.
std::vector<std::string> TakeDependencies(const std::string& source, Json& json) {
  std::vector<std::string> dependencies;
  auto it = json.find("dependencies");
  // A missing key and an empty list both mean no dependencies.
  if (it == json.end()) return dependencies;
  if (!it->is_array()) throw std::runtime_error(source + ": \"dependencies\" must be a list of sources");
  for (const auto& d : *it) {
    if (!d.is_string()) throw std::runtime_error(source + ": \"dependencies\" must be a list of sources");
    dependencies.push_back(d.get<std::string>());
  }
  json.erase(it);
  return dependencies;
}

Bundle MakeTemplate(const fs::path& sourceDir, const std::string& source) {
  Json json = ParseJson(source, ReadWholeFile(sourceDir / source));
  // The list has to be taken out before the two steps below: the schema check then does not see
  // the key, and the dump does not store it.
  Bundle bundle{source, TakeDependencies(source, json), engine::AssetType::Template, {}};
  CheckSchema(source, json, engine::Scenes::ObjectSchema());
  // Filled in after the schema check, from the file name alone and with its case kept:
  // "Prefab/ui/Login.prefab" gets the name "Login", while its bundle is "ui/login.prefabab".
  if (!json.contains("name")) json["name"] = fs::path(source).stem().string();
  if (!json["name"].is_string()) throw std::runtime_error(source + ": \"name\" must be a string");
  bundle.bytes = json.dump();
  return bundle;
}

Bundle MakeTexture(const fs::path& sourceDir, const std::string& source) {
  std::string bytes = ReadWholeFile(sourceDir / source);
  // Decoding is only a test here. The picture is dropped and the bundle stores the file's bytes
  // unchanged.
  engine::Texture2D::Decode(source, bytes);  // its refusal names the source and the reason
  return {source, {}, engine::AssetType::Texture, std::move(bytes)};
}

// A glTF model must read from its own bytes: a bundle carries no files beside it.
Bundle MakeModel(const fs::path& sourceDir, const std::string& source) {
  std::string bytes = ReadWholeFile(sourceDir / source);
  try {
    engine::Mesh::LoadGltfFromMemory(source, bytes, "");
  } catch (const std::exception& e) {
    throw std::runtime_error(source + ": " + e.what() + " (buffers must be embedded)");
  }
  return {source, {}, engine::AssetType::Model, std::move(bytes)};
}

Bundle MakeMaterial(const fs::path& sourceDir, const std::string& source) {
  Json json = ParseJson(source, ReadWholeFile(sourceDir / source));
  CheckSchema(source, json, engine::Material::FileSchema());
  try {
    // A trial load whose result is dropped. FromJson gets the plain json type, reached from the
    // ordered one by way of its text; the stored form below is dumped from the ordered object.
    engine::Material::FromJson(source, nlohmann::json::parse(json.dump()));
  } catch (const std::exception& e) {
    throw std::runtime_error(source + ": " + e.what());
  }
  return {source, {}, engine::AssetType::Material, json.dump()};
}

// Builds the atlas's stored form from its sprite list and the image file's own bytes. The image's
// path goes into usedImages so that Collect does not also copy the file on its own.
Bundle MakeAtlas(const fs::path& sourceDir, const std::string& source, std::set<std::string>& usedImages) {
  Json json = ParseJson(source, ReadWholeFile(sourceDir / source));
  Bundle bundle{source, TakeDependencies(source, json), engine::AssetType::SpriteAtlas, {}};
  if (!json.contains("image") || !json["image"].is_string())
    throw std::runtime_error(source + ": \"image\" must name the atlas's image file");
  const std::string folder = fs::path(source).parent_path().generic_string();
  // "image" is relative to the atlas's folder: "common.png" in "Sprite/ui/common.spriteatlas"
  // becomes "Sprite/ui/common.png". An empty folder adds no slash, which would make the path
  // absolute.
  const std::string image = (folder.empty() ? "" : folder + "/") + json["image"].get<std::string>();
  if (!Velmora::IsSafeRelativePath(image) || !fs::is_regular_file(sourceDir / image))
    throw std::runtime_error(source + ": no image " + json["image"].get<std::string>() + " beside the atlas");
  // Collect compares this string as it stands with its list of files relative to the source
  // folder.
  usedImages.insert(image);
  std::vector<engine::SpriteAtlas::Entry> sprites;
  if (!json.contains("sprites") || !json["sprites"].is_array())
    throw std::runtime_error(source + ": \"sprites\" must be a list");
  for (const auto& s : json["sprites"]) {
    // The order of these tests matters: s is const, and looking up a missing key with operator[]
    // on a const object is undefined, so each contains comes before its lookup. The size test is
    // what allows r[0] to r[3] below.
    bool valid = s.is_object() && s.contains("name") && s["name"].is_string() && s.contains("rect") &&
                 s["rect"].is_array() && s["rect"].size() == 4;
    // Numbers with a fraction part are refused, even 1.0, instead of being cut down to int below.
    if (valid)
      for (const auto& v : s["rect"]) valid = valid && v.is_number_integer();
    if (!valid)
      throw std::runtime_error(source + ": every sprite needs a \"name\" and a \"rect\" of four integers");
    const auto& r = s["rect"];
    sprites.push_back(
        {s["name"].get<std::string>(), {r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>()}});
  }
  std::string imageBytes = ReadWholeFile(sourceDir / image);
  const std::string atlasName = Stem(source, "Sprite/");
  try {
    // A trial build from the decoded image, dropped at once, so that whatever the atlas class
    // refuses stops the packing here with the source's name in the message.
    engine::SpriteAtlas(atlasName, atlasName, engine::Texture2D::Decode(image, imageBytes), sprites);
  } catch (const std::exception& e) {
    throw std::runtime_error(source + ": " + e.what());
  }
  // Stores the encoded image file, not the decoded pixels used for the trial.
  bundle.bytes = engine::SpriteAtlas::Serialize(atlasName, sprites, imageBytes);
  return bundle;
}

// The clips are files beside the bank (paths relative to its folder), stored in its bundle
// under those paths; the bank's stored form names them so.
Bundle MakeSoundBank(const fs::path& sourceDir, const std::string& source, std::set<std::string>& usedClips) {
  Json json = ParseJson(source, ReadWholeFile(sourceDir / source));
  Bundle bundle{source, TakeDependencies(source, json), engine::AssetType::SoundBank, {}};
  CheckSchema(source, json, engine::SoundBank::FileSchema());
  if (!json.contains("audioClips") || !json["audioClips"].is_array())
    throw std::runtime_error(source + ": \"audioClips\" must list the clip files");
  const std::string folder = fs::path(source).parent_path().generic_string();
  // Decoded clips by their name in the bank, kept only for the trial parse at the end; the bundle
  // gets the encoded bytes.
  std::map<std::string, std::shared_ptr<engine::AudioClip>> clips;
  for (const auto& clip : json["audioClips"]) {
    if (!clip.is_string()) throw std::runtime_error(source + ": \"audioClips\" must list the clip files");
    const std::string name = clip.get<std::string>();
    // Two paths for one clip: name is relative to the bank and becomes the entry name in the
    // bundle, while file is relative to the source folder and is used for reading and for
    // usedClips.
    const std::string file = (folder.empty() ? "" : folder + "/") + name;
    if (!Velmora::IsSafeRelativePath(name) || !fs::is_regular_file(sourceDir / file))
      throw std::runtime_error(source + ": no clip " + name + " beside the bank");
    // A clip listed twice is stored once, since BundleWriter refuses a repeated asset name. The
    // list in the JSON keeps both mentions.
    if (clips.contains(name)) continue;
    std::string bytes = ReadWholeFile(sourceDir / file);
    try {
      clips[name] = engine::AudioClip::Decode(name, bytes);
    } catch (const std::exception& e) {
      throw std::runtime_error(source + ": the clip " + name + ": " + e.what());
    }
    usedClips.insert(file);
    // Moves the bytes away, so it has to come after the decoding.
    bundle.parts.push_back({name, engine::AssetType::AudioClip, std::move(bytes)});
  }
  bundle.bytes = json.dump();
  try {
    // Parses exactly the text that will be stored. The callback hands out the clips decoded above;
    // a name that is not among them gives a null pointer.
    engine::SoundBank::Parse(source, bundle.bytes, [&](const std::string& name) { return clips[name]; });
  } catch (const std::exception& e) {
    throw std::runtime_error(source + ": " + e.what());
  }
  return bundle;
}

// The extension may be in any case, so "A.PNG" is an image. Collect compares the other extensions
// exactly: "A.Prefab" is not taken for a template and is copied as it is.
bool IsImage(const std::string& source) {
  std::string ext = Lower(fs::path(source).extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// The bundles of every source, by bundle name; the first name of a source is its primary one.
struct Sources {
  // Sorted by name, which fixes the order in which Pack builds, lists and writes the bundles.
  std::map<std::string, Bundle> bundles;
  std::map<std::string, std::string> primary;  // source -> bundle name
  std::vector<std::string> copies;             // files copied as they are
};

void Add(Sources& sources, const std::string& name, const Bundle& bundle) {
  // When the name is taken, emplace leaves the earlier bundle in place and returns it, so the
  // message can name both sources. "Texture/A.png" and "Texture/a.jpg" clash this way, as both
  // make "a.textureab".
  auto [it, added] = sources.bundles.emplace(name, bundle);
  if (!added)
    throw std::runtime_error(it->second.source + " and " + bundle.source + " both make the bundle " + name);
  // Does nothing for a source that already has a name. This is why the order of the two Add calls
  // for an atlas decides which of its bundles a dependency means.
  sources.primary.emplace(bundle.source, name);
}

// Lists the files first, then turns each one into a bundle by its folder and extension or sets it
// aside for copying. The Make functions throw on a malformed source, so a returned Sources holds
// only bundles that passed their checks.
Sources Collect(const fs::path& sourceDir) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw std::runtime_error("resource folder " + sourceDir.string() + " not found");
  std::vector<std::string> files;
  // The iterator is kept in hand, not hidden in a range-for, because skipping a folder needs a
  // call on it.
  for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->path().filename().string().starts_with(".")) {
      // Without this the walk would still enter the skipped folder and pick up files in it whose
      // own names have no leading dot.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), sourceDir).generic_string());
  }
  // The walk comes in no specified order. Sorting makes the order of the copied files, and which
  // source is reported first, the same on every run.
  std::sort(files.begin(), files.end());

  Sources sources;
  std::set<std::string> usedImages;
  std::set<std::string> usedClips;
  std::vector<std::string> others;
  for (const auto& source : files) {
    const std::string ext = fs::path(source).extension().string();
    // Has to be tested before the plain "Prefab/" case, which matches these paths too. Only the
    // file's stem is used, so "Prefab/minMap/x/Lake.prefab" makes "lake.prefabab", whereas
    // "Prefab/ui/Lake.prefab" keeps its folder and makes "ui/lake.prefabab".
    if (ext == ".prefab" && StartsWith(source, "Prefab/minMap/")) {
      Add(sources, Lower(fs::path(source).stem().string()) + ".prefabab", MakeTemplate(sourceDir, source));
    } else if (ext == ".prefab" && StartsWith(source, "Effects/Par/")) {
      Add(sources, Lower(Stem(source, "Effects/Par/")) + ".prefabab", MakeTemplate(sourceDir, source));
    } else if (ext == ".prefab" && StartsWith(source, "Prefab/")) {
      Add(sources, Lower(Stem(source, "Prefab/")) + ".prefabab", MakeTemplate(sourceDir, source));
    } else if (IsImage(source) && StartsWith(source, "Texture/")) {
      Add(sources, Lower(Stem(source, "Texture/")) + ".textureab", MakeTexture(sourceDir, source));
    } else if ((ext == ".gltf" || ext == ".glb") && StartsWith(source, "Model/")) {
      Add(sources, Stem(source, "Model/") + ".modelab", MakeModel(sourceDir, source));
    } else if (ext == ".mat" && StartsWith(source, "Material/")) {
      Add(sources, Stem(source, "Material/") + ".matab", MakeMaterial(sourceDir, source));
    } else if (ext == ".spriteatlas" && StartsWith(source, "Sprite/")) {
      Bundle atlas = MakeAtlas(sourceDir, source, usedImages);
      const std::string stem = Stem(source, "Sprite/");
      Add(sources, stem + ".spriteatlasab", atlas);
      // The same atlas again under its second name; it must follow the first so that dependencies
      // resolve to the .spriteatlasab bundle.
      Add(sources, Lower(stem), atlas);
    } else if (ext == ".asset" && StartsWith(source, "Audio/")) {
      Add(sources, Lower(Stem(source, "Audio/")) + ".assetab", MakeSoundBank(sourceDir, source, usedClips));
    } else {
      others.push_back(source);
    }
  }
  // Decided only after the loop, because an image can come before the atlas that uses it: "a.png"
  // sorts ahead of "a.spriteatlas".
  for (const auto& file : others)
    if (!usedImages.contains(file) && !usedClips.contains(file)) sources.copies.push_back(file);
  return sources;
}

// Names from the manifest of the last run, used by Pack to find files that are no longer made. A
// missing file, one that does not open or one without a manifest gives an empty list, so a first
// run removes nothing on its account.
std::vector<std::string> PreviousBundles(const fs::path& manifestPath) {
  std::error_code ec;
  if (!fs::is_regular_file(manifestPath, ec)) return {};
  auto bundle = engine::ContentBundle::Open(manifestPath.string(), 0);
  if (!bundle) return {};
  auto manifest = bundle->LoadAsset<engine::BundleManifest>(std::string(engine::BundleManifest::kAssetName));
  // The names are held in a vector of their own, filled before the bundle is closed below.
  std::vector<std::string> names = manifest ? manifest->AllBundles() : std::vector<std::string>();
  bundle->Close(true);
  return names;
}

// The files the previous res_version listed: bundles, copied files and the manifest.
std::vector<std::string> PreviousFiles(const fs::path& versionPath) {
  std::error_code ec;
  if (!fs::is_regular_file(versionPath, ec)) return {};
  std::vector<std::string> names;
  try {
    Velmora::ResVersionData version;
    version.FromText(ReadWholeFile(versionPath));
    for (const auto& entry : version.files) names.push_back(entry.first);
  } catch (const std::exception&) {
    return {};  // a damaged version file is replaced whole; nothing of it is trusted
  }
  return names;
}

}  // namespace

// Works in stages: Collect reads the sources, every bundle and the manifest are built in memory,
// the old file lists are read, and only then does writing start. All built bundles are therefore
// in memory at once, while copied files are read one by one as they are written.
AssetBundlePacker::Result AssetBundlePacker::Pack(const fs::path& sourceDir, const fs::path& contentDir,
                                                  const Options& options) {
  const std::string& platform = options.platformName;
  // The name serves as both a folder and a file in it, for example "android/android", so it must
  // be a single path part.
  if (!Velmora::IsSafeRelativePath(platform) || platform.find('/') != std::string::npos)
    throw std::runtime_error("platform name '" + platform + "' cannot be a folder name");
  Sources sources = Collect(sourceDir);

  // Check every name and dependency, and build everything, before the first write.
  std::vector<ManifestBundle> listed;
  std::vector<std::pair<std::string, BuiltBundle>> built;
  for (const auto& file : sources.copies) {
    if (!Velmora::IsSafeRelativePath(file))
      throw std::runtime_error("'" + file + "' cannot be a content file name");
    if (file == platform) throw std::runtime_error(file + ": it would have the manifest's name");
    if (sources.bundles.contains(file))
      throw std::runtime_error(file + ": a source makes a bundle of that name");
  }
  for (const auto& [name, bundle] : sources.bundles) {
    if (name == platform)
      throw std::runtime_error(bundle.source + ": its bundle would have the manifest's name");
    if (!Velmora::IsSafeRelativePath(name))
      throw std::runtime_error(bundle.source + ": '" + name + "' cannot be a file name");
    // A path cannot be both a file and a folder: "Sprite/ui.spriteatlas" makes a bundle "ui",
    // which rules out "ui/login.prefabab". For "a/b/c.matab" the loop tries "a/b" and "a". It ends
    // because the parents of a relative path run out to an empty one; those of an absolute path
    // stop at the root.
    for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
      if (sources.bundles.contains(folder.generic_string()))
        throw std::runtime_error(bundle.source + ": its bundle " + name +
                                 " lies in the folder of the bundle " + folder.generic_string());
    std::vector<std::string> dependencies;
    for (const auto& source : bundle.dependencies) {
      // Only sources that make a bundle are found here, so depending on a file that is merely
      // copied is refused.
      auto it = sources.primary.find(source);
      if (it == sources.primary.end())
        throw std::runtime_error(bundle.source + ": the dependency " + source + " is not a resource source");
      // Two mentions of one source give one entry, at the place of the first.
      if (std::find(dependencies.begin(), dependencies.end(), it->second) == dependencies.end())
        dependencies.push_back(it->second);
    }
    // "ui/Common.spriteatlasab" holds the asset "Common" and its twin "ui/common" holds "common",
    // so the two archives can differ although the atlas bytes are the same.
    const std::string asset = fs::path(name).stem().string();
    std::vector<BundleAsset> assets{{asset, bundle.type, bundle.bytes}};
    assets.insert(assets.end(), bundle.parts.begin(), bundle.parts.end());
    BuiltBundle file = BundleWriter::Bundle(assets, options.offset);
    // Copies the hash before the next line moves the file away.
    listed.push_back({name, file.hash, std::move(dependencies)});
    built.emplace_back(name, std::move(file));
  }
  std::string manifest;
  try {
    manifest = BundleWriter::Manifest(listed);
  } catch (const std::invalid_argument& e) {
    // Circular dependencies come to light in Manifest as invalid_argument, which is a logic_error,
    // so they are turned into the runtime_error that Pack's callers are told to expect.
    throw std::runtime_error(e.what());
  }

  const fs::path setDir = contentDir / platform;
  // Both old lists must be read before the writing below replaces the files they come from.
  std::vector<std::string> previous = PreviousBundles(setDir / platform);
  for (auto& copied : PreviousFiles(contentDir / "res_version")) previous.push_back(std::move(copied));
  Result result;
  Velmora::ResVersionData version;
  version.isExtractAll = true;
  version.isDownloadAll = true;
  version.packageVersion = options.packageVersion;
  version.resVersion = options.resVersion;
  auto write = [&](const std::string& name, const std::string& bytes) {
    fs::path target = setDir / name;
    MakeFolder(target.parent_path());
    if (WriteFileIfChanged(target, bytes)) ++result.written;
    // This MD5 covers the whole file, leading bytes included, while the hash in the manifest
    // covers the archive alone. The two differ for a bundle that has leading bytes.
    version.files.Set(name, Md5Of(bytes));
  };
  for (const auto& [name, file] : built) {
    write(name, file.file);
    ++result.bundles;
    // The count has already gone up, so with three bundles the calls are (1, 3), (2, 3) and (3,
    // 3). Copied files are not reported.
    if (options.progress) options.progress(result.bundles, built.size());
  }
  for (const auto& file : sources.copies) {
    write(file, ReadWholeFile(sourceDir / file));
    ++result.copied;
  }
  // Written after the files it lists, so a failure before this point leaves the previous manifest
  // in place.
  write(platform, manifest);
  const std::set<std::string> made(sources.copies.begin(), sources.copies.end());
  for (const auto& name : previous) {
    // Keeps whatever this run made. The names come from files on disk, so they go through the path
    // check again before anything is deleted.
    if (sources.bundles.contains(name) || made.contains(name) || name == platform ||
        !Velmora::IsSafeRelativePath(name))
      continue;
    std::error_code ec;
    // A removal that fails does not throw; the name is just left out of the result. A name found
    // in both old lists is counted once, since the file is gone the second time. Emptied folders
    // stay.
    if (fs::is_regular_file(setDir / name, ec) && fs::remove(setDir / name, ec))
      result.removed.push_back(name);
  }
  std::sort(result.removed.begin(), result.removed.end());
  // Comes last, when every file it lists is in place. The content folder exists by now, because
  // writing the manifest made the platform folder inside it.
  if (WriteFileIfChanged(contentDir / "res_version", version.ToText())) ++result.written;
  return result;
}

}  // namespace pack
