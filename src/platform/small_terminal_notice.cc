/*
 * Builds a list of candidate wordings from best to worst and returns the first that fits the
 * terminal's width. The keys awaited choose one list and the two sizes fill another; the
 * candidates are the pairs of both, then the keys alone, or just the sizes when no key is awaited.
 * Lengths are counted in bytes, which equal columns only while the wordings stay plain ASCII.
 */
#include "platform/small_terminal_notice.h"

#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace talmor {
namespace {

// The wordings of the keys part, longest first.
std::vector<std::string_view> keyWordings(AwaitedKey awaited) {
  switch (awaited) {
    case AwaitedKey::Pause:
      return {"Press a key: any key goes on, P no more pauses, B no more beeps, Esc stops",
              "Press a key: any goes on, P no pauses, B no beeps, Esc stops",
              "Key: any goes on, P no pauses, B no beeps, Esc stops",
              "Key: any=on P=no pause B=no beep Esc=stop"};
    case AwaitedKey::Any:
      return {"Press a key to go on", "Press a key"};
    case AwaitedKey::None:
      // An empty list tells smallTerminalNotice to show the sizes alone.
      break;
  }
  return {};
}

// The wordings of the sizes part, longest first.
std::vector<std::string> sizeWordings(int columns, int rows) {
  const std::string needed = std::to_string(TextScreen::kColumns) + "x" +
                             std::to_string(TextScreen::kRows);
  const std::string has = std::to_string(columns) + "x" + std::to_string(rows);
  // These begin in lower case because they follow " - " after the keys; standing alone they are
  // capitalised.
  return {"the window needs " + needed + ", this terminal is " + has +
              ": make it larger to see it all",
          "the window needs " + needed + ", this terminal is " + has,
          "window needs " + needed + ", has " + has,
          "needs " + needed + ", has " + has};
}

std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool needsSizeNotice(int columns, int rows) {
  return columns < TextScreen::kColumns || rows < TextScreen::kRows;
}

std::string smallTerminalNotice(int columns, int rows, AwaitedKey awaited) {
  // Must precede the cast, which would turn a negative width into a huge one.
  if (columns < 1) return "";
  const auto width = static_cast<std::size_t>(columns);
  const std::vector<std::string_view> keys = keyWordings(awaited);
  const std::vector<std::string> sizes = sizeWordings(columns, rows);
  std::vector<std::string> wordings;
  if (keys.empty()) {
    for (const std::string& size : sizes) wordings.push_back(capitalised(size));
  } else {
    // Both parts in the shortest form that holds both, before the keys alone.
    for (std::string_view key : keys) {
      // Sizes vary fastest, so fuller keys win over fuller sizes: at 79 columns the third keys
      // wording (52) takes the shortest sizes (22), 77 with the separator.
      for (const std::string& size : sizes) {
        wordings.push_back(std::string(key) + " - " + size);
      }
    }
    for (std::string_view key : keys) wordings.emplace_back(key);
  }
  for (const std::string& wording : wordings) {
    if (wording.size() <= width) return wording;
  }
  // Reached only when even the last, shortest wording is too long, so resize cuts and never pads.
  std::string cut = wordings.back();
  cut.resize(width);
  return cut;
}

}  // namespace talmor
