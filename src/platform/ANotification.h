#pragma once
// One reminder request: a title, a text and a time pattern [year, month, day, hour, minute]
// where -1 stands for any value. The pattern is classified as dated (a year after 1970),
// daily (an hour), hourly (only a minute) or none, and the reminder is posted on the channel
// "train_notice" at its next occurrence (daily and hourly ones then repeat).

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

enum class PushKind { None, Once, EveryDay, EveryHour };

struct ANotification {
  int32_t sid = 0;
  std::string title;
  std::string content;
  std::tm pushTime{};  // local time, seconds 0
  std::vector<int32_t> pushTimeArry;

  // Throws std::invalid_argument for fewer than five entries or an impossible date.
  ANotification(int32_t sid, std::string title, std::string content, std::vector<int32_t> time);

  PushKind Classify() const;
  // Classifies the pattern and posts the reminder at its next occurrence after now.
  void ResetPush();
  void PushOnce();
  void PushEveryYear() {}   // not offered: a yearly pattern is not classified
  void PushEveryMonth() {}  // not offered: a monthly pattern is not classified
  void PushEveryDay();
  void PushEveryHour();
  // Posts the reminder `delay` seconds from now, repeating every `repeatEverySeconds` (0: once).
  void Notice(int64_t delay, int64_t repeatEverySeconds = 0);
  // The notification service's id of what Notice posted; none before that.
  std::optional<int> postedId;

  // Seconds from `now` (local time) to the next occurrence; none when a dated one is past.
  std::optional<int64_t> SecondsUntilNext(const std::tm& now) const;

  static constexpr const char* noticeChannel = "train_notice";
  // The clock reminders are scheduled by (seconds since 1970 UTC); tests set it.
  static inline int64_t (*clock)() = nullptr;
};
