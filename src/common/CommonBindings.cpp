// The common foundation's script bindings and component type names.

#include "common/CommonBindings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/DataBaseManager.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "common/Utils.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "luabind/State.h"

namespace {

// The scene object owns the component: scripts get a handle that dies with it.
std::weak_ptr<DataBaseManager> InstanceHandle() {
  // Reads the raw pointer first: with no instance, scripts get an empty handle rather than an
  // error.
  DataBaseManager* self = DataBaseManager::instance;
  if (!self) return {};
  // ComponentPtr gives shared ownership for the length of this expression only; the return type
  // narrows it to a weak handle, so a script that keeps the result does not prolong the
  // component's life. The cast does no run-time check, and needs none because self already has the
  // target type.
  return std::static_pointer_cast<DataBaseManager>(self->Object().ComponentPtr(self));
}

// A destroyed component stays allocated until the end of its frame, so a script's handle
// still reaches it; as the instance it would outlive its memory.
void SetInstance(DataBaseManager* component) {
  // Null passes this test on purpose: assigning nil from a script clears the instance. Only a
  // component already marked destroyed is refused, and the previous instance then stays in place.
  if (component && component->IsDestroyed())
    throw std::invalid_argument("attempt to use a destroyed DataBaseManager");
  DataBaseManager::instance = component;
}

// Gives scripts the enum and the value type. Each factory hands out a new shared DateTime, and the
// arithmetic and conversion methods return new values, so no bound member changes an existing
// date.
void BindDateTime(luabind::State& lua) {
  lua.Enum<DateTimeKind>("DateTimeKind")
      .Value("Unspecified", DateTimeKind::Unspecified)
      .Value("Utc", DateTimeKind::Utc)
      .Value("Local", DateTimeKind::Local);

  lua.Class<DateTime>("DateTime")
      .Factory([](int64_t ticks, std::optional<DateTimeKind> kind) {
        // A missing kind becomes Unspecified, the same default as in C++. The constructor checks
        // the tick count, so a value outside 0..MaxTicks throws and no object reaches the script.
        return std::make_shared<DateTime>(ticks, kind.value_or(DateTimeKind::Unspecified));
      })
      .Factory([](int year, int month, int day, int hour, int minute, int second,
                  std::optional<DateTimeKind> kind) {
        // Goes through FromCalendar and not through tick arithmetic here, so that a date such as
        // 30 February throws instead of rolling over into March.
        return std::make_shared<DateTime>(DateTime::FromCalendar(year, month, day, hour, minute, second,
                                                                 kind.value_or(DateTimeKind::Unspecified)));
      })
      .Property("ticks", &DateTime::Ticks)
      .Property("kind", &DateTime::Kind)
      .Property("year", &DateTime::Year)
      .Property("month", &DateTime::Month)
      .Property("day", &DateTime::Day)
      .Property("hour", &DateTime::Hour)
      .Property("minute", &DateTime::Minute)
      .Property("second", &DateTime::Second)
      .Property("millisecond", &DateTime::Millisecond)
      .Property("dayOfWeek", &DateTime::DayOfWeek)
      .Property("dayOfYear", &DateTime::DayOfYear)
      .Method("AddSeconds", &DateTime::AddSeconds)
      .Method("AddTicks", &DateTime::AddTicks)
      .Method("ToLocalTime", &DateTime::ToLocalTime)
      .Method("ToUniversalTime", &DateTime::ToUniversalTime)
      .Method("ToBinary", &DateTime::ToBinary)
      .StaticMethod("Now", &DateTime::Now)
      .StaticMethod("UtcNow", &DateTime::UtcNow)
      .StaticMethod("FromBinary", &DateTime::FromBinary);
}

}  // namespace

void BindCommon(luabind::State& lua) {
  BindDateTime(lua);

  // The AliveWhile predicate asks the component itself whether it is destroyed, which matters
  // while its memory still exists but its life in the scene is over. The two cipher functions are
  // static, so scripts can call them even when no component has woken and instance is nil.
  lua.Class<DataBaseManager>("DataBaseManager")
      .AliveWhile([](const DataBaseManager& d) { return !d.IsDestroyed(); })
      .StaticMethod("EncryptString", &DataBaseManager::EncryptString)
      .StaticMethod("DecryptString", &DataBaseManager::DecryptString)
      .StaticProperty("instance", &InstanceHandle, &SetInstance);

  using utils::StringUtils;
  lua.Class<StringUtils>("utils.StringUtils")
      .StaticMethod("Str2numArr", &StringUtils::Str2numArr)
      .StaticMethod("Str2floatArr", &StringUtils::Str2floatArr)
      .StaticMethod("ConvertStr2DateTime", &StringUtils::ConvertStr2DateTime)
      .StaticMethod("ConvertDateTime2String", &StringUtils::ConvertDateTime2String)
      .StaticMethod("ConvertSecond2DateTime", &StringUtils::ConvertSecond2DateTime);

  lua.Class<Utils>("Utils")
      .StaticMethod("GetDateTimeBySeconds", &Utils::GetDateTimeBySeconds)
      .StaticMethod("GetTimeString", &Utils::GetTimeString);
}

void RegisterCommonComponents() {
  // The string is the name that scene files use for this component type, so it has to change
  // together with them.
  engine::ComponentRegistry::Register<DataBaseManager>("DataBaseManager");
}
