#pragma once
// The loaded sprite atlases, by atlas name, and the late atlas request. Every atlas decoded
// from a bundle is registered here and stays loaded until UnloadUnusedAssets finds that
// nothing else holds it (closing its bundle without destroying assets keeps it). A sprite
// reference to an atlas that is not loaded raises the late request: each handler gets the
// atlas name and a receiver, and hands the receiver the atlas or nothing.
//
// Registration may happen on any thread (bundle loads decode on workers); requests and the
// handlers run on the main thread, outside the registry's lock.

#include <functional>
#include <memory>
#include <string>

#include "engine/SpriteAtlas.h"

namespace engine {

class SpriteAtlases {
 public:
  using Receiver = std::function<void(std::shared_ptr<SpriteAtlas>)>;
  using Handler = std::function<void(const std::string& atlasName, const Receiver& receiver)>;

  // A later atlas of the same name replaces the earlier one.
  static void Register(std::shared_ptr<SpriteAtlas> atlas);
  // The loaded atlas of that name, or nothing (a destroyed one does not count).
  static std::shared_ptr<SpriteAtlas> Find(const std::string& atlasName);
  // Hands the receiver the loaded atlas at once, or raises the late request. With no handler
  // the receiver gets nothing.
  static void Request(const std::string& atlasName, const Receiver& receiver);

  // Returns an id for RemoveLateRequestHandler.
  static int AddLateRequestHandler(Handler handler);
  static void RemoveLateRequestHandler(int id);

  // Forgets the atlases that only the registry holds (no sprite or texture of theirs in use
  // elsewhere either), destroying them, and the destroyed ones.
  // Returns how many it forgot.
  static size_t UnloadUnused();
  static size_t LoadedCount();
};

// Unloads the assets that nothing uses any more. Assets are reference-counted, so only what
// the engine itself keeps loaded can be unused: the registered sprite atlases. Returns how
// many assets went.
size_t UnloadUnusedAssets();

}  // namespace engine
