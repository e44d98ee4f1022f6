// crlf: the text of a log or a report given as its lines.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace talmor {

// Joins lines with CR LF after each, as the mailer writes its log and the
// program its text files.
inline std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

}  // namespace talmor
