/*
 * Turns a five-part time pattern into a delay in seconds and hands it to the notification service.
 * The constructor checks the pattern and fills pushTime with usable numbers, while pushTimeArry
 * keeps the raw values that Classify needs to tell open fields from set ones. ResetPush picks the
 * Push method for the class; each of these gets its delay from SecondsUntilNext, which classifies
 * again, so calling one directly suits only a pattern of its own kind.
 */
#include "platform/ANotification.h"

#include <algorithm>
#include <stdexcept>

#include "sdk/DesktopNotifications.h"
#include "sdk/Services.h"

namespace {

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; the constructor tests the month before
// calling this.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

int64_t Now() {
  return ANotification::clock ? ANotification::clock() : sdk::DesktopNotifications::SystemClock();
}

std::tm LocalTime(int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

}  // namespace

ANotification::ANotification(int32_t sid, std::string title, std::string content, std::vector<int32_t> time)
    : sid(sid), title(std::move(title)), content(std::move(content)), pushTimeArry(std::move(time)) {
  if (pushTimeArry.size() < 5)
    throw std::invalid_argument("a notification time needs year, month, day, hour and minute, not " +
                                std::to_string(pushTimeArry.size()) + " entries");
  // Open fields rise to the lowest valid value, so {-1, -1, -1, 8, 30} is checked and stored as
  // 1970-01-01 08:30.
  const int year = std::max(1970, pushTimeArry[0]), month = std::max(1, pushTimeArry[1]),
            day = std::max(1, pushTimeArry[2]), hour = std::max(0, pushTimeArry[3]),
            minute = std::max(0, pushTimeArry[4]);
  if (year > 9999 || month > 12 || day > DaysIn(year, month) || hour > 23 || minute > 59)
    throw std::invalid_argument("not a valid notification time: " + std::to_string(year) + "-" +
                                std::to_string(month) + "-" + std::to_string(day) + " " +
                                std::to_string(hour) + ":" + std::to_string(minute));
  pushTime.tm_year = year - 1900;
  pushTime.tm_mon = month - 1;
  pushTime.tm_mday = day;
  pushTime.tm_hour = hour;
  pushTime.tm_min = minute;
  pushTime.tm_sec = 0;
  // Lets mktime work out whether daylight saving time applies on that date.
  pushTime.tm_isdst = -1;
}

PushKind ANotification::Classify() const {
  // Any year up to 1970 counts as open, and a later one makes the pattern dated whatever the other
  // fields hold.
  if (pushTimeArry[0] > 1970) return PushKind::Once;
  // A month or day without a year gives None, even when an hour is set.
  if (pushTimeArry[1] != -1 || pushTimeArry[2] != -1) return PushKind::None;
  if (pushTimeArry[3] != -1) return PushKind::EveryDay;
  if (pushTimeArry[4] != -1) return PushKind::EveryHour;
  return PushKind::None;
}

void ANotification::ResetPush() {
  switch (Classify()) {
    case PushKind::Once:
      return PushOnce();
    case PushKind::EveryDay:
      return PushEveryDay();
    case PushKind::EveryHour:
      return PushEveryHour();
    case PushKind::None:
      return;
  }
}

std::optional<int64_t> ANotification::SecondsUntilNext(const std::tm& now) const {
  const int64_t nowInDay = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
  switch (Classify()) {
    case PushKind::EveryDay: {
      int64_t delay = pushTime.tm_hour * 3600 + pushTime.tm_min * 60 - nowInDay;
      // A time reached this very second also moves to tomorrow. For 8:30 seen at 9:00:00, 30600 -
      // 32400 is -1800, and adding 86400 gives 84600.
      return delay > 0 ? delay : delay + 86400;
    }
    case PushKind::EveryHour: {
      int64_t delay = pushTime.tm_min * 60 - (now.tm_min * 60 + now.tm_sec);
      // The same within the hour: minute 15 seen at 9:20:00 gives 900 - 1200 = -300, then 3300.
      return delay > 0 ? delay : delay + 3600;
    }
    case PushKind::Once: {
      // mktime normalises the struct it is given, so it works on copies.
      std::tm at = pushTime, from = now;
      int64_t delay = static_cast<int64_t>(std::mktime(&at)) - static_cast<int64_t>(std::mktime(&from));
      if (delay <= 0) return std::nullopt;
      return delay;
    }
    case PushKind::None:
      return std::nullopt;
  }
  return std::nullopt;
}

void ANotification::PushOnce() {
  if (auto delay = SecondsUntilNext(LocalTime(Now()))) Notice(*delay);
}

void ANotification::PushEveryDay() {
  if (auto delay = SecondsUntilNext(LocalTime(Now()))) Notice(*delay, 86400);
}

void ANotification::PushEveryHour() {
  if (auto delay = SecondsUntilNext(LocalTime(Now()))) Notice(*delay, 3600);
}

// The delay is added to a new reading of the clock, since the service takes an absolute time.
void ANotification::Notice(int64_t delay, int64_t repeatEverySeconds) {
  const int id =
      sdk::Services::Notices().Schedule({title, content, Now() + delay, repeatEverySeconds}, noticeChannel);
  // A negative id leaves postedId as it was, so an earlier id survives.
  if (id >= 0) postedId = id;
}
