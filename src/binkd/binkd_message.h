// BinkdMessage: what the text of one binkd log line says, as far as the
// statistics need it: the kind of line and its fields, as views into the
// text (nothing is copied or allocated). Lines of no use to the statistics
// come out as Kind::Other, and those of a kind that counts whose fields
// cannot be read (a figure past 64 bits, a form cut short) as
// Kind::Unreadable; error lines ('?' and '!') that are none of the
// kinds below as Kind::Error, their text the reason.
#pragma once

#include <cstdint>
#include <string_view>

namespace talmor {

enum class BinkdDirection { Unknown, Incoming, Outgoing };

// Sizes and totals at or past this are no figures binkd writes: a line
// that has one is not taken, and no total of a log reaches it.
inline constexpr std::int64_t kBinkdTooLarge = std::int64_t{1} << 62;

struct BinkdMessage {
  enum class Kind {
    Other,
    Begin,          // binkd started
    CallTo,         // "call to ADDR": address
    ConnectFailed,  // "connection to ADDR failed: REASON": address, reason
    SessionStart,   // one of the four forms: direction, host, ip
    Address,        // "addr: ADDR ...": address (its first word), note (the rest)
    SystemName,     // "SYS ...": value
    Sysop,          // "ZYZ ...": value
    Location,       // "LOC ...": value
    Mailer,         // "VER ...": value
    Secure,         // "pwd protected session (MD5)": value "MD5"
    Sent,           // "sent: PATH (SIZE, CPS CPS, AKA)": name, size, cps, address
    Received,       // "rcvd: NAME (SIZE, CPS CPS, AKA)": the same
    Skipped,        // a file not moved: name, value (how, e.g. "skipped by remote")
    Done,           // "done (to ADDR, OK, S/R: a/b (c/d bytes))"
    Error,          // another error line: reason
    Unreadable,     // a "sent:", "rcvd:" or "done" line whose form or figures cannot be read
  };

  Kind kind;
  BinkdDirection direction;
  std::string_view address;  // without a "," after it
  std::string_view host;
  std::string_view ip;
  std::string_view name;     // a file's name (its last path component)
  std::string_view value;
  std::string_view reason;
  std::uint64_t size;
  double cps;
  bool ok;                   // Done
  std::uint64_t filesSent, filesReceived, bytesSent, bytesReceived;

  // Kind::Other, no direction, every view empty and every figure 0. A
  // message is made for every line: set field by field, which takes a few
  // stores, where the compiler would clear a record of this size with a
  // block instruction that costs more than the rest of a line's reading.
  // (Each view is given its own empty value: a chain of assignments reads
  // the one just stored back, which stalls.)
  BinkdMessage() {
    kind = Kind::Other;
    direction = BinkdDirection::Unknown;
    address = std::string_view();
    host = std::string_view();
    ip = std::string_view();
    name = std::string_view();
    value = std::string_view();
    reason = std::string_view();
    size = 0;
    cps = 0;
    ok = false;
    filesSent = filesReceived = bytesSent = bytesReceived = 0;
  }

  // Reads the message text of a line of level `level`. Never throws.
  static BinkdMessage read(char level, std::string_view text);
};

}  // namespace talmor
