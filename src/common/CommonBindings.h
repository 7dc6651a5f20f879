#pragma once
// Registers with the Lua state the common foundation's classes, and its component types by
// name for scene files.
//
//   DataBaseManager    static EncryptString(str, key), DecryptString(str, key);
//                      static instance (get, set): the registered component or nil
//   utils.StringUtils  static Str2numArr(str, separator), Str2floatArr(str, separator) -> array
//                      tables; ConvertStr2DateTime(str), ConvertSecond2DateTime(str) -> DateTime;
//                      ConvertDateTime2String(date)
//   DateTime           DateTime(ticks[, kind]), DateTime(year, month, day, hour, minute, second[, kind]);
//                      ticks, kind, year, month, day, hour, minute, second, millisecond,
//                      dayOfWeek (0 = Sunday), dayOfYear (get); AddSeconds(s), AddTicks(t),
//                      ToLocalTime(), ToUniversalTime(), ToBinary(); static Now(), UtcNow(),
//                      FromBinary(packed); == compares ticks and kind
//   DateTimeKind       Unspecified, Utc, Local
//   Utils              static GetDateTimeBySeconds(seconds), GetTimeString(seconds)
//
// Utils' other members are registered elsewhere on the same class: lua.Class<Utils>("Utils")
// called again adds to it, as long as that happens before the scripts first touch CS.Utils.

namespace luabind {
class State;
}

void BindCommon(luabind::State& lua);
void RegisterCommonComponents();
