#pragma once
// Utils: static helpers for the scripts (scene objects, files, time formatting). The members
// that need the asset manager, the UI toolkit or the Lua state are HostUtils' (assets/), bound
// under the same script class.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"

class Utils {
 public:
  // A copy of the template (or object) as a child of parent keeping its local placement,
  // renamed without any "(Clone)", made active or inactive as isActive says. A copy that took
  // more than a second logs "加载时间：" and the milliseconds at debug level. Throws
  // std::invalid_argument without a template or a parent.
  static std::shared_ptr<engine::SceneObject> CreateInstance(const engine::Template* prefab,
                                                             engine::Transform* parent, bool isActive);
  static std::shared_ptr<engine::SceneObject> CreateInstance(const engine::SceneObject* prefab,
                                                             engine::Transform* parent, bool isActive);
  // The same placed as the original is, keeping its active state.
  static std::shared_ptr<engine::SceneObject> CreateInstance(const engine::Template* prefab);
  static std::shared_ptr<engine::SceneObject> CreateInstance(const engine::SceneObject* prefab);

  // Nothing when the file does not exist; a blank 10 x 10 texture when it holds no PNG or
  // JPEG image. Throws std::runtime_error when it cannot be read.
  static std::shared_ptr<engine::Texture2D> FileStreamLoadTexture(const std::string& path);
  // The text as UTF-8: a byte-order mark (UTF-8, UTF-16 or UTF-32) is honoured and dropped,
  // ill-formed bytes become U+FFFD. Nothing when the file does not exist; throws
  // std::runtime_error when it cannot be read.
  static std::optional<std::string> FileReadAllText(const std::string& path);
  // Creates the file's folders as needed and replaces the file's content with data, as is.
  // Throws std::runtime_error when that fails.
  static void FileWriteAllText(const std::string& path, std::string_view data);

  // The first object named withName, depth-first from `from` itself, inactive ones included.
  static engine::SceneObject* GetChildGameObject(engine::SceneObject* from, std::string_view withName);
  // Destroys every child at once; nothing for an empty object.
  static void RemoveChildren(engine::SceneObject* obj);

  // The first moment of year 1 plus `seconds`, unspecified kind; throws std::out_of_range
  // when that leaves the date-time range.
  static DateTime GetDateTimeBySeconds(double seconds);
  // "hh:mm:ss" with hours counting whole days too (90000 gives "25:00:00"); seconds are
  // rounded to the nearest whole number, halves to even. Throws std::out_of_range when the
  // rounded value is not a 32-bit integer.
  static std::string GetTimeString(double seconds);
};
