// textChars: characters from..to of a text, counted from 1 and inclusive,
// cut at the text's end (empty when `from` lies past it or `to` before it;
// a `from` of 0 counts as 1).
#pragma once

#include <cstddef>
#include <string_view>

namespace talmor {

inline std::string_view textChars(std::string_view text, std::size_t from, std::size_t to) {
  if (from < 1) from = 1;
  if (from > text.size() || to < from) return {};
  return text.substr(from - 1, to - from + 1);
}

}  // namespace talmor
