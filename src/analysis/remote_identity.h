// RemoteIdentity: what a mail session has told about the remote system so
// far: main address and AKAs, unexpected passwords, whether the remote has
// been identified. One instance, shared by incoming and outgoing calls; it
// is cleared by CallSummary::clearCall only, so a call that ends otherwise
// leaves its entries to the next call.
//
// The lists have fixed room (50 unexpected passwords, AKA positions 1-50);
// what does not fit is dropped. Nothing here throws or allocates once the
// texts have grown to the sizes the log needs.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "log/line_words.h"
#include "platform/field_list.h"

namespace talmor {

struct RemoteIdentity {
  static constexpr int kMaxUnexpected = 50;
  static constexpr int kMaxAka = 50;

  // Positions 1-50; position 0 exists and is always empty, and so is every
  // position past unexpectedCount.
  std::array<std::string, kMaxUnexpected + 1> unexpectedPasswords;
  int unexpectedCount = 0;
  // Position 0: the main address; 1 onward: the words of the AKA: lines.
  std::array<std::string, kMaxAka + 1> akaList;
  // No position of akaList past this one holds a text: whoever fills a
  // position 1-50 raises it (SessionLines::akaLine), so that the list is
  // looked at only as far as it was filled. Clearing the texts may leave it
  // as it is.
  int akaEnd = 0;
  int nextAkaSlot = 1;
  bool identified = false;
  bool connectWritten = false;
  int addressSearchIndex = 0;

  // While position 0 of akaList is empty, goes on through the words of the
  // line from the word after addressSearchIndex (the index is kept across
  // lines and calls until cleared) and stores the first word holding both a
  // "/" and a ":" there, as it stands. Stops at an empty word or past word
  // 30.
  void findMainAddress(const LineWords& line);

  // Every text is a word of the log read (the passwords each of a line of
  // its own, so no longer than it all together). The next AKA slot only
  // grows by 3 per AKA line from 1, and stops once past the last position
  // (a full list drops what comes); the address search stops once past the
  // last word.
  template <class Self, class Visitor>
  static void fields(Self& r, Visitor& v) {
    v("unexpected_passwords", r.unexpectedPasswords, field::Text{.joint = true});
    v("unexpected_count", r.unexpectedCount, field::Range{0, kMaxUnexpected});
    v("aka_list", r.akaList, field::Text{});
    v("aka_end", r.akaEnd, field::Range{0, kMaxAka});
    v("next_aka_slot", r.nextAkaSlot, field::Range{1, kMaxAka + 2});
    v("identified", r.identified, field::Any{});
    v("connect_written", r.connectWritten, field::Any{});
    v("address_search_index", r.addressSearchIndex, field::Range{0, LineWords::kMaxWords + 1});
  }
  // Whether the fields agree: no password at position 0 or past the
  // count, no AKA past the list's end, the next AKA slot one of 1, 4, 7 ...
  bool consistent() const;
};

// The connection text of a "CONNECT" line: words 4 to 7 joined by single
// blanks (a missing word leaves its blank). Replaces `text`.
void takeConnectText(std::string& text, const LineWords& line);

// The connection text as it is written into the report: without its
// trailing blanks.
std::string_view trimmedConnectText(const std::string& text);

}  // namespace talmor
