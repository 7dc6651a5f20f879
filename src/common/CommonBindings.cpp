// The common foundation's script bindings and component type names.

#include "common/CommonBindings.h"

#include <cstdint>
#include <cstdio>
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
  // Without an instance the handle is empty, which scripts see as nil.
  DataBaseManager* self = DataBaseManager::instance;
  if (!self) return {};
  // The shared pointer lives only for this statement; the weak one returned does not keep the
  // component alive.
  return std::static_pointer_cast<DataBaseManager>(self->Object().ComponentPtr(self));
}

// A destroyed component stays allocated until the end of its frame, so a script's handle
// still reaches it; as the instance it would outlive its memory.
void SetInstance(DataBaseManager* component) {
  // Null passes the check, so a script can clear the instance by assigning nil.
  if (component && component->IsDestroyed())
    throw std::invalid_argument("attempt to use a destroyed DataBaseManager");
  DataBaseManager::instance = component;
}

// "2027-01-04 21:07:00" with ".250" for a fraction of a second, then " UTC" or " local".
std::string Described(const DateTime& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.Year(), d.Month(), d.Day(), d.Hour(),
                d.Minute(), d.Second());
  std::string out = text;
  // Whole seconds get no fraction; 5 milliseconds are padded to ".005".
  if (d.Millisecond()) {
    std::snprintf(text, sizeof text, ".%03d", d.Millisecond());
    out += text;
  }
  // An unspecified kind adds no suffix.
  if (d.Kind() == DateTimeKind::Utc) out += " UTC";
  if (d.Kind() == DateTimeKind::Local) out += " local";
  return out;
}

// Registers the kind enum and then the class. The two constructors differ in their number of
// arguments, one or two against six or seven, and a kind left out becomes Unspecified in both.
// Subtraction has two forms as well: a date minus a date gives seconds, a date minus a number
// gives an earlier date.
void BindDateTime(luabind::State& lua) {
  lua.Enum<DateTimeKind>("DateTimeKind")
      .Value("Unspecified", DateTimeKind::Unspecified)
      .Value("Utc", DateTimeKind::Utc)
      .Value("Local", DateTimeKind::Local);

  lua.Class<DateTime>("DateTime")
      .Factory([](int64_t ticks, std::optional<DateTimeKind> kind) {
        return std::make_shared<DateTime>(ticks, kind.value_or(DateTimeKind::Unspecified));
      })
      .Factory([](int year, int month, int day, int hour, int minute, int second,
                  std::optional<DateTimeKind> kind) {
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
      .StaticMethod("FromBinary", &DateTime::FromBinary)
      .Describe(&Described)
      // Ordered and subtracted by their ticks, whatever their kinds; a difference is in seconds.
      .Operator("__lt", [](const DateTime& a, const DateTime& b) { return a.Ticks() < b.Ticks(); })
      .Operator("__le", [](const DateTime& a, const DateTime& b) { return a.Ticks() <= b.Ticks(); })
      .Operator("__sub",
                [](const DateTime& a, const DateTime& b) {
                  // The ticks are subtracted as integers, so no precision is lost on large values,
                  // and turned into a double before the division, which keeps the fraction: a
                  // difference of one and a half times TicksPerSecond gives 1.5.
                  return static_cast<double>(a.Ticks() - b.Ticks()) / DateTime::TicksPerSecond;
                })
      .Operator("__sub", [](const DateTime& a, double seconds) { return a.AddSeconds(-seconds); });
}

}  // namespace

// Fills the given state with the classes scripts use; the component's name for scene files is
// registered separately, by RegisterCommonComponents.
void BindCommon(luabind::State& lua) {
  BindDateTime(lua);

  // No constructor is offered: scripts reach a component through `instance`. The AliveWhile test
  // makes a destroyed component count as gone even while its memory is still held, matching the
  // check in SetInstance.
  lua.Class<DataBaseManager>("DataBaseManager")
      .AliveWhile([](const DataBaseManager& d) { return !d.IsDestroyed(); })
      .StaticMethod("EncryptString", &DataBaseManager::EncryptString)
      .StaticMethod("DecryptString", &DataBaseManager::DecryptString)
      .StaticProperty("instance", &InstanceHandle, &SetInstance);

  using utils::StringUtils;
  // The class has only static members here, so scripts call them on the class and need no object.
  lua.Class<StringUtils>("utils.StringUtils")
      .StaticMethod("Str2numArr", &StringUtils::Str2numArr)
      .StaticMethod("Str2floatArr", &StringUtils::Str2floatArr)
      .StaticMethod("ConvertStr2DateTime", &StringUtils::ConvertStr2DateTime)
      .StaticMethod("ConvertDateTime2String", &StringUtils::ConvertDateTime2String)
      .StaticMethod("ConvertSecond2DateTime", &StringUtils::ConvertSecond2DateTime);

  // Adds just these two functions; the rest of the class comes from other registrations under the
  // same name, so the name must stay identical.
  lua.Class<Utils>("Utils")
      .StaticMethod("GetDateTimeBySeconds", &Utils::GetDateTimeBySeconds)
      .StaticMethod("GetTimeString", &Utils::GetTimeString);
}

// Takes no Lua state, because it serves the engine's component registry and not the scripts.
void RegisterCommonComponents() {
  engine::ComponentRegistry::Register<DataBaseManager>("DataBaseManager");
}
