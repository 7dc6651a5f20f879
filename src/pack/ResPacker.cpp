// Copying resource files into a content folder with their manifest placeholder and res_version.

#include "pack/ResPacker.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "content/ContentFiles.h"
#include "content/Md5.h"
#include "content/VersionData.h"
#include "pack/FileWriter.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

std::string Md5Of(std::string_view bytes) {
  Velmora::Md5 md5;
  md5.Update(bytes);
  return md5.HexDigest();
}

}  // namespace

ResPacker::Result ResPacker::Pack(const fs::path& sourceDir, const fs::path& contentDir,
                                  const Options& options) {
  std::error_code ec;
  if (!fs::is_directory(sourceDir, ec))
    throw std::runtime_error("resource folder " + sourceDir.string() + " not found");
  if (!Velmora::IsSafeRelativePath(options.platformName) ||
      options.platformName.find('/') != std::string::npos)
    throw std::runtime_error("platform name '" + options.platformName + "' cannot be a folder name");

  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(sourceDir); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file()) continue;
    std::string name = fs::relative(it->path(), sourceDir).generic_string();
    if (!Velmora::IsSafeRelativePath(name))
      throw std::runtime_error("resource name '" + name + "' cannot be a content file name");
    if (name == options.platformName)
      throw std::runtime_error("resource '" + name + "' has the name of the resource manifest");
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());

  const fs::path setDir = contentDir / options.platformName;
  Result result;
  Velmora::ResVersionData version;
  version.isExtractAll = true;
  version.isDownloadAll = true;
  version.packageVersion = options.packageVersion;
  version.resVersion = options.resVersion;
  auto write = [&](const std::string& name, const std::string& bytes) {
    fs::path target = setDir / name;
    fs::create_directories(target.parent_path());
    if (WriteFileIfChanged(target, bytes)) ++result.written;
    version.files.Set(name, Md5Of(bytes));
  };

  std::string manifest;
  for (const auto& name : names) {
    write(name, Velmora::ReadWholeFile((sourceDir / name).string()));
    manifest += name + "\n";
    ++result.files;
  }
  write(options.platformName, manifest);
  fs::create_directories(contentDir);
  if (WriteFileIfChanged(contentDir / "res_version", version.ToText())) ++result.written;
  return result;
}

}  // namespace pack
