// Content bundles read with libzip from an in-memory copy of the archive.

#include "engine/ContentBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/BundleManifest.h"
#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "engine/Template.h"
#include "engine/Trace.h"

namespace engine {

struct ContentBundle::Archive {
  // Must not change or move once zip is open, which is why Archive cannot be copied and is passed
  // around by unique_ptr.
  std::string bytes;  // the file after its leading bytes; libzip reads from it in place
  zip_t* zip = nullptr;

  Archive() = default;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive() {
    // Closes the archive without writing anything. The destructor body runs before the members go,
    // so libzip lets go of bytes while they still exist.
    if (zip) zip_discard(zip);
  }
};

namespace {

struct Registry {
  std::mutex mutex;
  // Strong references: an open bundle stays alive here even when nobody else holds it, until Close
  // takes it out.
  std::vector<std::shared_ptr<ContentBundle>> open;
};

// libzip converts entry times with mktime, whose time-zone state glibc guards with a lock that
// the thread sanitizer cannot see: archives open one at a time.
std::mutex& ZipOpenMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: a bundle opened in the background may still register while exit runs the
// static destructors.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

void Register(std::shared_ptr<ContentBundle> bundle) {
  std::lock_guard lock(registry().mutex);
  registry().open.push_back(std::move(bundle));
}

// Returns the registry's hold so that the caller drops it outside the lock.
std::shared_ptr<ContentBundle> Unregister(const ContentBundle* bundle) {
  std::lock_guard lock(registry().mutex);
  auto& open = registry().open;
  auto it = std::find_if(open.begin(), open.end(), [&](const auto& b) { return b.get() == bundle; });
  // Normal when CloseAll has already emptied the list, or when the bundle was closed before it was
  // registered.
  if (it == open.end()) return nullptr;
  auto hold = std::move(*it);
  open.erase(it);
  return hold;
}

// Reads the file from `offset` to its end; throws std::runtime_error with the reason.
std::string ReadFrom(const std::string& path, uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(errno == ENOENT ? "no such file" : "cannot read the file");
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error("cannot read the file");
  if (!S_ISREG(st.st_mode)) throw std::runtime_error("not a file");
  const auto size = static_cast<uint64_t>(st.st_size);
  // An offset equal to the size passes: a 100-byte file at offset 100 yields an empty string,
  // which Read then refuses, while offset 101 throws here.
  if (size < offset)
    throw std::runtime_error("the file has " + std::to_string(size) + " bytes, fewer than the offset");
  std::string bytes(size - offset, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes means the file became shorter after fstat; the size check after the loop turns
    // that into an error. Bytes appended meanwhile are not noticed.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != bytes.size()) throw std::runtime_error("the file changed while read");
  return bytes;
}

// Deflate cannot expand data by more than about 1032 times; a larger claim is a corrupt
// directory, not an allocation to attempt.
bool PlausibleSize(const zip_stat_t& st) {
  if (st.comp_method == ZIP_CM_STORE) return st.size == st.comp_size;
  // The division rounds down, so a claim under 1100 bytes passes whatever its packed size. A claim
  // of 1,100,000 bytes needs at least 1000 packed ones.
  return st.comp_method == ZIP_CM_DEFLATE && st.size / 1100 <= st.comp_size;
}

std::string ReadEntry(zip_t* zip, uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip, index, 0, &st) != 0) throw std::runtime_error(zip_strerror(zip));
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) throw std::runtime_error(zip_strerror(zip));
  // Read has already put every entry through PlausibleSize, which bounds this allocation by the
  // packed size.
  std::string bytes(st.size, '\0');
  zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
  // A read past the end confirms the CRC, which libzip checks at the end of the data.
  char extra;
  // Zero is the good answer: the data ended at the size the directory gave. A result of 1 is
  // refused below.
  zip_int64_t more = got == static_cast<zip_int64_t>(bytes.size()) ? zip_fread(file, &extra, 1) : -1;
  // Copied into a string because zip_fclose frees the file that owns the text.
  std::string error = got < 0 || more < 0 ? zip_file_strerror(file) : "";
  zip_fclose(file);
  if (!error.empty()) throw std::runtime_error(error);
  if (static_cast<uint64_t>(got) != st.size || more != 0) throw std::runtime_error("the entry is truncated");
  return bytes;
}

// No lock guards this map, and loading threads look into it; that is why decoders have to be
// installed before bundles open.
std::map<AssetType, ContentBundle::Decoder>& decoders() {
  static std::map<AssetType, ContentBundle::Decoder> d;
  return d;
}

std::shared_ptr<Asset> Decode(const std::string& name, AssetType type, std::string bytes,
                              const ContentBundle::Sibling& sibling) {
  // The types with a case of their own never reach the decoder map, so a decoder set for one of
  // them has no effect. Errors leave as exceptions, which Load logs.
  switch (type) {
    case AssetType::Text:
      return std::make_shared<TextAsset>(name, std::move(bytes));
    case AssetType::Manifest:
      return BundleManifest::Parse(name, bytes);
    case AssetType::Template:
      return Template::Parse(name, bytes);
    case AssetType::Texture:
      return Texture2D::Decode(name, bytes);
    case AssetType::SpriteAtlas: {
      auto atlas = SpriteAtlas::Parse(name, bytes);
      SpriteAtlases::Register(atlas);
      return atlas;
    }
    default:
      if (auto decoder = decoders().find(type); decoder != decoders().end())
        return decoder->second(name, std::move(bytes), sibling);
      throw std::runtime_error("no loader for " + std::string(AssetTypeName(type)) + " assets");
  }
}

}  // namespace

void ContentBundle::SetDecoder(AssetType type, Decoder decoder) {
  decoders()[type] = std::move(decoder);
}

ContentBundle::ContentBundle(std::string path, std::unique_ptr<Archive> archive, std::vector<Entry> entries)
    : path_(std::move(path)), entries_(std::move(entries)), archive_(std::move(archive)) {
  // Positions in entries_ stay good for the bundle's life because that vector is const. It is read
  // here through the member, as the parameter has been moved from.
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

// Defined here because Archive is an incomplete type in the header, and unique_ptr needs the full
// type to delete it.
ContentBundle::~ContentBundle() = default;

std::shared_ptr<ContentBundle> ContentBundle::Read(const std::string& path, uint64_t offset) {
  // Every failure below throws, so one handler writes the log line and the half-built archive is
  // released by its unique_ptr.
  try {
    auto archive = std::make_unique<Archive>();
    archive->bytes = ReadFrom(path, offset);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer, which belongs to archive. If no source is made,
    // the null zip check below reports the error.
    zip_source_t* source = zip_source_buffer_create(archive->bytes.data(), archive->bytes.size(), 0, &error);
    if (source) {
      // The consistency checks also refuse repeated entry names.
      std::lock_guard lock(ZipOpenMutex());
      archive->zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
      // A successful open takes over the source; after a failed one it is still ours to free.
      if (!archive->zip) zip_source_free(source);
    }
    if (!archive->zip) {
      // The text belongs to the error object, so it is copied before zip_error_fini.
      std::string reason = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error(reason);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive->zip, 0);
    // libzip takes no bytes at all for an empty archive; for us that is a file cut short.
    if (count <= 0) throw std::runtime_error("the bundle holds no assets");
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
      const auto index = static_cast<uint64_t>(i);
      // Raw names come back as the stored bytes, without conversion, so LoadAsset matches them
      // byte for byte.
      const char* name = zip_get_name(archive->zip, index, ZIP_FL_ENC_RAW);
      if (!name) throw std::runtime_error(zip_strerror(archive->zip));
      zip_uint32_t length = 0;
      const char* comment = zip_file_get_comment(archive->zip, index, &length, ZIP_FL_ENC_RAW);
      auto type = AssetTypeFromName(comment ? std::string_view(comment, length) : std::string_view());
      if (!type) throw std::runtime_error("the entry '" + std::string(name) + "' has no asset type");
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archive->zip, index, 0, &st) != 0)
        throw std::runtime_error(zip_strerror(archive->zip));
      // The valid bits say which fields libzip filled in; encryption_method means nothing without
      // its bit.
      if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw std::runtime_error("the entry '" + std::string(name) + "' is encrypted");
      // Checked at opening, so one bad entry refuses the whole bundle instead of failing at a
      // later load.
      if (!PlausibleSize(st))
        throw std::runtime_error("the entry '" + std::string(name) + "' has an unsupported method or size");
      entries.push_back({index, *type, name});
    }
    // The constructor is private, out of reach of make_shared.
    return std::shared_ptr<ContentBundle>(new ContentBundle(path, std::move(archive), std::move(entries)));
  } catch (const std::exception& e) {
    Log::Error("cannot open the content bundle " + path + " at offset " + std::to_string(offset) + ": " +
               e.what());
    return nullptr;
  }
}

std::shared_ptr<ContentBundle> ContentBundle::Open(const std::string& path, uint64_t offset) {
  TraceSpan span("bundle open");
  auto bundle = Read(path, offset);
  // Only a fully built bundle is registered, so CloseAll never meets one that is still being read.
  if (bundle) Register(bundle);
  return bundle;
}

std::shared_ptr<BundleOpenOperation> ContentBundle::OpenAsync(const std::string& path, uint64_t offset) {
  auto operation = std::make_shared<BundleOpenOperation>();
  // Must come before the thread starts: the worker may call Finish at once, and Finish looks at
  // the pending token.
  operation->StartInBackground();
  // The worker gets a plain pointer on purpose. The operation joins its thread on destruction, so
  // it outlives the worker; a shared pointer held by the worker could make the thread destroy, and
  // so join, itself.
  operation->worker_ = std::jthread([op = operation.get(), path, offset](std::stop_token stop) {
    Trace::NameThread("bundle open");
    if (op->AwaitTurn(stop)) op->bundle_ = Open(path, offset);
    // Runs even when the turn was refused, so that waiters wake and find no bundle. It follows the
    // write to bundle_, because setting the done flag is what publishes the result to other
    // threads.
    op->Finish();
  });
  return operation;
}

void ContentBundle::CloseAll(bool destroyLoadedAssets) {
  std::vector<std::shared_ptr<ContentBundle>> open;
  {
    std::lock_guard lock(registry().mutex);
    // Taken out under the lock but closed outside it, since Close calls Unregister, which locks
    // the same mutex. A bundle registered after the swap stays open.
    open.swap(registry().open);
  }
  for (auto& bundle : open) bundle->Close(destroyLoadedAssets);
}

size_t ContentBundle::OpenCount() {
  std::lock_guard lock(registry().mutex);
  return registry().open.size();
}

bool ContentBundle::IsOpen() const {
  std::lock_guard lock(mutex_);
  return archive_ != nullptr;
}

// Works in three steps: look up and read under the lock, decode without it, then lock again to
// store the result. The state is checked anew in the last step because a close or another load may
// have come between.
std::shared_ptr<Asset> ContentBundle::Load(const Entry& entry) {
  TraceSpan span("asset load");
  std::string bytes;
  {
    std::lock_guard lock(mutex_);
    if (!archive_) {
      Log::Error("cannot load '" + entry.name + "' from the closed content bundle " + path_);
      return nullptr;
    }
    // The slots are weak, so the bundle does not keep its assets alive. An asset that was
    // destroyed but is still held somewhere is loaded afresh.
    if (auto live = loaded_[entry.name].lock(); live && !live->IsDestroyed()) return live;
    try {
      bytes = ReadEntry(archive_->zip, entry.index);
    } catch (const std::exception& e) {
      Log::Error("cannot load '" + entry.name + "' from the content bundle " + path_ + ": " + e.what());
      return nullptr;
    }
  }
  // Decoding may be slow (images, sound banks); other loads from the bundle go on meanwhile.
  std::shared_ptr<Asset> asset;
  try {
    // The decoder may call sibling, which locks mutex_ through Load; holding the lock here would
    // deadlock. The lambda captures a bare this, so a decoder must not keep it beyond the life of
    // the bundle.
    asset = Decode(entry.name, entry.type, std::move(bytes),
                   [this](const std::string& name, AssetType type) { return LoadAsset(name, type); });
  } catch (const std::exception& e) {
    Log::Error("cannot load '" + entry.name + "' from the content bundle " + path_ + ": " + e.what());
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  // A close that came in the meantime has already settled the fate of this bundle's assets.
  if (!archive_) return nullptr;
  auto& slot = loaded_[entry.name];
  // Two threads can decode the same entry at once. The first to get here stores its object; the
  // second drops its own copy and returns the stored one, so both callers share one asset.
  if (auto live = slot.lock(); live && !live->IsDestroyed()) return live;
  slot = asset;
  return asset;
}

std::shared_ptr<Asset> ContentBundle::LoadAsset(const std::string& name, AssetType type) {
  auto it = index_.find(name);
  // A name that exists with another type counts as absent, and neither case is logged.
  if (it == index_.end() || entries_[it->second].type != type) return nullptr;
  return Load(entries_[it->second]);
}

std::shared_ptr<AssetLoadOperation> ContentBundle::LoadAssetAsync(const std::string& name, AssetType type) {
  auto operation = std::make_shared<AssetLoadOperation>();
  auto it = index_.find(name);
  if (it == index_.end() || entries_[it->second].type != type) {
    // No background work was started, so finishedFrame_ keeps its -1 and the operation does not
    // wait for a later frame to be seen as done.
    operation->Finish();
    return operation;
  }
  operation->StartInBackground();
  // Holding self keeps the bundle alive while the worker runs, and with it the entry that is
  // captured by reference.
  operation->worker_ = std::jthread(
      [op = operation.get(), self = shared_from_this(), &entry = entries_[it->second]](std::stop_token stop) {
        Trace::NameThread("asset load");
        if (op->AwaitTurn(stop)) op->asset_ = self->Load(entry);
        op->Finish();
      });
  return operation;
}

std::vector<std::shared_ptr<Asset>> ContentBundle::LoadAllAssets() {
  std::vector<std::shared_ptr<Asset>> assets;
  // An entry that fails to load is logged by Load and left out, so the result can be shorter than
  // the archive.
  for (const auto& entry : entries_)
    if (auto asset = Load(entry)) assets.push_back(std::move(asset));
  return assets;
}

void ContentBundle::Close(bool destroyLoadedAssets) {
  std::unique_ptr<Archive> archive;
  std::vector<std::shared_ptr<Asset>> doomed;
  {
    std::lock_guard lock(mutex_);
    if (!archive_) return;
    // Moved to a local so that the archive's memory is freed when the function ends, after the
    // lock is released. The null archive_ is also what marks the bundle closed for Load and
    // IsOpen.
    archive = std::move(archive_);
    if (destroyLoadedAssets)
      for (auto& [name, weak] : loaded_)
        if (auto asset = weak.lock()) doomed.push_back(std::move(asset));
    loaded_.clear();
  }
  // The registry's reference may be the last one; holding it to the end keeps this object alive
  // until Close returns.
  auto hold = Unregister(this);
  // Called without the lock, because Destroy runs code of the asset's own type. The strong
  // references in doomed keep each asset alive meanwhile.
  for (auto& asset : doomed) asset->Destroy();
}

}  // namespace engine
