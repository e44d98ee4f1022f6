// RemoteIdentity: what a mail session has told about the remote system so
// far: main address and AKAs, unexpected passwords, whether the remote has
// been identified. One instance, shared by incoming and outgoing calls.
#pragma once

#include <array>
#include <string>

namespace talmor {

class LineWords;

struct RemoteIdentity {
  static constexpr int kMaxUnexpected = 50;
  static constexpr int kMaxAka = 50;

  // Positions 1-50; position 0 exists and is always empty.
  std::array<std::string, kMaxUnexpected + 1> unexpectedPasswords;
  int unexpectedCount = 0;
  // Position 0: the main address; 1 onward: the words of the AKA: lines.
  std::array<std::string, kMaxAka + 1> akaList;
  int nextAkaSlot = 1;
  bool identified = false;
  bool connectWritten = false;
  int addressSearchIndex = 0;

  // Stores the first word of the line holding both "/" and ":" at position
  // 0 of akaList, while position 0 is empty.
  void findMainAddress(const LineWords& line);
};

}  // namespace talmor
