/*
 * Picks the remote's main address and the connection text out of log lines and checks that the
 * lists agree with their counters. Only the address search keeps its place between lines.
 */
#include "analysis/remote_identity.h"

#include <string_view>

#include "log/line_words.h"

namespace talmor {

void RemoteIdentity::findMainAddress(const LineWords& line) {
  while (akaList[0].empty()) {
    // Once past word 30 the index stays there until the call is cleared.
    if (addressSearchIndex > LineWords::kMaxWords) return;
    // Raised before the read, so the empty word that stops a line is used up too: stopped at 6,
    // the next line is searched from word 7.
    ++addressSearchIndex;
    if (addressSearchIndex > LineWords::kMaxWords) return;
    const std::string_view word = line.word(addressSearchIndex);
    if (word.empty()) return;
    if (word.find('/') != std::string_view::npos &&
        word.find(':') != std::string_view::npos) {
      akaList[0].assign(word);
    }
  }
}

bool RemoteIdentity::consistent() const {
  for (int i = 0; i <= kMaxUnexpected; ++i) {
    if ((i == 0 || i > unexpectedCount) && !unexpectedPasswords[i].empty()) return false;
  }
  for (int i = akaEnd + 1; i <= kMaxAka; ++i) {
    if (!akaList[i].empty()) return false;
  }
  // Slot 52, reached after 17 steps of 3, passes (51 % 3 is 0); slot 3 fails (2 % 3 is 2).
  return (nextAkaSlot - 1) % 3 == 0;
}

void takeConnectText(std::string& text, const LineWords& line) {
  text.assign(line.word(4));
  for (int n = 5; n <= 7; ++n) {
    text.push_back(' ');
    text.append(line.word(n));
  }
}

std::string_view trimmedConnectText(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string_view()
                                  : std::string_view(text).substr(0, end + 1);
}

}  // namespace talmor
