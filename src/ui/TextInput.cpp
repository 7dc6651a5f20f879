/*
 * Edits UTF-8 text by whole characters, so that a multi-byte character is counted, added and
 * erased as one. A touch makes the input the stage's focus; typed text then arrives through Type,
 * and keys through OnEvent and PressKey.
 */
#include "ui/TextInput.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "ui/Stage.h"

namespace ui {
namespace {
// Continuation bytes have the bits 10xxxxxx. "é" is C3 A9: C3 masks to C0 and A9 to 80, so it
// counts once.
bool ContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

size_t CountCharacters(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8)
    if (!ContinuationByte(c)) ++count;
  return count;
}

void TextInput::Configure(const nlohmann::json& d) {
  maxLength = d.value("maxLength", 0u);
}

void TextInput::Type(std::string_view utf8) {
  size_t before = text.size();
  size_t count = CountCharacters(text);
  for (size_t i = 0; i < utf8.size();) {
    size_t end = i + 1;
    while (end < utf8.size() && ContinuationByte(utf8[end])) ++end;
    // Zero means no limit. With maxLength 5, typing "xyz" after "abc" leaves "abcxy".
    if (maxLength && count >= maxLength) break;
    text.append(utf8.substr(i, end - i));
    ++count;
    i = end;
  }
  if (text.size() != before)
    for (auto& handler : std::vector(onChanged)) handler();
}

void TextInput::PressKey(std::string_view key) {
  std::string name(key);  // key names come in lower case from the input; any case is taken
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "backspace" && !text.empty()) {
    // Steps back to the character's first byte: in "aé", 3 bytes long, end goes from 2 to 1 and
    // "a" remains.
    size_t end = text.size() - 1;
    while (end > 0 && ContinuationByte(text[end])) --end;
    text.erase(end);
    for (auto& handler : std::vector(onChanged)) handler();
  } else if (name == "return") {
    for (auto& handler : std::vector(onSubmit)) handler();
  }
}

void TextInput::OnEvent(Event& event) {
  // Leaves alone events whose current target is another element.
  if (event.currentTarget != this) return;
  if (event.type == EventType::TouchBegin) Stage::SetFocus(this);
  if (event.type == EventType::KeyDown) PressKey(event.key);
}

}  // namespace ui
