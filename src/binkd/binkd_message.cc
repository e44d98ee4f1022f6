#include "binkd/binkd_message.h"

#include <charconv>
#include <cstring>

#include "platform/path_parts.h"

namespace talmor {
namespace {

using Kind = BinkdMessage::Kind;

// Both are called with literals: inlined, the comparison of a known
// number of bytes becomes a few word compares.
inline bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

inline bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         std::memcmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// A whole number at the start of `text`, which is moved past it.
bool takeWhole(std::string_view& text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
  return true;
}

bool takeText(std::string_view& text, std::string_view expected) {
  if (!startsWith(text, expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// A figure at the start of `text`, which is moved past it, as
// std::from_chars reads it. binkd writes rates as whole digits, a point
// and two more: a number of at most 15 digits with its point is read
// here, exactly (its digits as one whole number below 2^53, divided by
// the power of ten of its decimals, both exact, is the one rounding of
// its value, which is what from_chars gives); anything else (an exponent,
// more digits, no digit before the point) by from_chars itself.
bool takeFigure(std::string_view& text, double& value) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text.data();
  const char* end = p + text.size();
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  const char* at = p;
  while (at < end && *at >= '0' && *at <= '9') {
    digits = digits * 10 + static_cast<std::uint64_t>(*at++ - '0');
    ++count;
  }
  if (at < end && *at == '.' && count > 0) {
    const char* point = at++;
    while (at < end && *at >= '0' && *at <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(*at++ - '0');
      ++count;
      ++decimals;
    }
    if (decimals == 0) at = point;  // "12." left to from_chars
  }
  const bool plain = count > 0 && count <= 15 && (at == end || (*at != 'e' && *at != 'E' && *at != '.'));
  if (plain) {
    value = static_cast<double>(digits) / kTens[decimals];
    text.remove_prefix(static_cast<std::size_t>(at - p));
    return true;
  }
  const auto result = std::from_chars(p, end, value);
  if (result.ec != std::errc()) return false;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - p));
  return true;
}

std::string_view lastComponent(std::string_view path) {
  return path.substr(dosNameStartOf(path));
}

// "PATH (SIZE, CPS CPS, AKA)" of the "sent:" and "rcvd:" lines.
bool readTransfer(std::string_view text, BinkdMessage& message) {
  const std::size_t open = text.rfind(" (");
  if (open == std::string_view::npos || text.back() != ')') return false;
  message.name = lastComponent(text.substr(0, open));
  std::string_view rest = text.substr(open + 2, text.size() - open - 3);
  if (!takeWhole(rest, message.size) || !takeText(rest, ", ")) return false;
  if (!takeFigure(rest, message.cps) || !(message.cps >= 0)) return false;
  if (!takeText(rest, " CPS")) return false;
  if (takeText(rest, ", ")) message.address = rest;
  return true;
}

// "(to ADDR, OK, S/R: a/b (c/d bytes))" after "done ".
bool readDone(std::string_view text, BinkdMessage& message) {
  if (!takeText(text, "(")) return false;
  const std::size_t comma = text.find(", ");
  if (comma == std::string_view::npos) return false;
  const std::string_view who = text.substr(0, comma);
  if (startsWith(who, "to ")) {
    message.direction = BinkdDirection::Outgoing;
    message.address = who.substr(3);
  } else if (startsWith(who, "from ")) {
    message.direction = BinkdDirection::Incoming;
    message.address = who.substr(5);
  } else if (who != "?") {
    return false;
  }
  text.remove_prefix(comma + 2);
  if (takeText(text, "OK")) {
    message.ok = true;
  } else if (!takeText(text, "failed")) {
    return false;
  }
  return takeText(text, ", S/R: ") && takeWhole(text, message.filesSent) &&
         takeText(text, "/") && takeWhole(text, message.filesReceived) &&
         takeText(text, " (") && takeWhole(text, message.bytesSent) && takeText(text, "/") &&
         takeWhole(text, message.bytesReceived) && takeText(text, " bytes))");
}

// "HOST [IP]", "HOST [IP] (PORT)", "HOST (PORT)" or "HOST" after
// "incoming session with " / "outgoing session with ".
void readPeer(std::string_view text, BinkdMessage& message) {
  if (endsWith(text, ")")) {
    const std::size_t open = text.rfind(" (");
    if (open != std::string_view::npos) text = text.substr(0, open);
  }
  if (endsWith(text, "]")) {
    const std::size_t open = text.rfind(" [");
    if (open != std::string_view::npos) {
      message.ip = text.substr(open + 2, text.size() - open - 3);
      text = text.substr(0, open);
    }
  }
  message.host = text;
}

// The forms of a file that was not moved. Kept a call of its own: the
// line's text then comes in registers, where inlined into read() it was
// stored and loaded back whole, which stalled on every line of no use.
[[gnu::noinline]] bool readSkipped(std::string_view text, BinkdMessage& message) {
  struct Form {
    std::string_view prefix;
    std::string_view suffix;  // the name ends before it
    std::string_view how;
  };
  static constexpr Form kForms[] = {
      {"remote already has ", "", "remote already has it"},
      {"receiving of ", " interrupted", "receiving interrupted"},
      {"already have ", " (", "already here"},
      {"skipping ", " (", "skipped here"},
  };
  for (const Form& form : kForms) {
    if (!startsWith(text, form.prefix)) continue;
    std::string_view rest = text.substr(form.prefix.size());
    if (!form.suffix.empty()) {
      const std::size_t end = rest.find(form.suffix);
      if (end == std::string_view::npos || end == 0) return false;
      rest = rest.substr(0, end);
    }
    if (rest.empty()) return false;
    message.name = lastComponent(rest);
    message.value = form.how;
    return true;
  }
  if (endsWith(text, " skipped by remote") && text.size() > 18) {
    message.name = lastComponent(text.substr(0, text.size() - 18));
    message.value = "skipped by remote";
    return true;
  }
  return false;
}

std::string_view withoutComma(std::string_view address) {
  while (!address.empty() && address.back() == ',') address.remove_suffix(1);
  return address;
}

}  // namespace

BinkdMessage BinkdMessage::read(char level, std::string_view text) {
  BinkdMessage m;
  const bool error = level == '?' || level == '!';
  if (level == '+' || level == '-' || level == ' ') {
    // The kinds by the first letter of their text, each looked for only
    // among the lines that begin with it; a line that is none of them
    // may still name a file that was not moved ("NAME skipped by remote"
    // may begin with any letter).
    switch (text.empty() ? '\0' : text[0]) {
      case 's':
        if (startsWith(text, "sent: ")) {
          if (!readTransfer(text.substr(6), m)) {
            // A line of a kind that counts, but its fields cannot be read.
            m = BinkdMessage();
            m.kind = Kind::Unreadable;
            return m;
          }
          m.kind = Kind::Sent;
          return m;
        }
        if (startsWith(text, "session with ")) {
          m.kind = Kind::SessionStart;
          std::string_view rest = text.substr(13);
          if (endsWith(rest, ")")) {
            const std::size_t open = rest.rfind(" (");
            if (open != std::string_view::npos) {
              m.ip = rest.substr(open + 2, rest.size() - open - 3);
              rest = rest.substr(0, open);
            }
          }
          m.host = rest;
          return m;
        }
        break;
      case 'r':
        if (startsWith(text, "rcvd: ")) {
          if (!readTransfer(text.substr(6), m)) {
            // A line of a kind that counts, but its fields cannot be read.
            m = BinkdMessage();
            m.kind = Kind::Unreadable;
            return m;
          }
          m.kind = Kind::Received;
          return m;
        }
        break;
      case 'd':
        if (startsWith(text, "done ")) {
          if (!readDone(text.substr(5), m)) {
            // A line of a kind that counts, but its fields cannot be read.
            m = BinkdMessage();
            m.kind = Kind::Unreadable;
            return m;
          }
          m.kind = Kind::Done;
          return m;
        }
        break;
      case 'a':
        if (startsWith(text, "addr: ") && text.size() > 6) {
          std::string_view rest = text.substr(6);
          const std::size_t blank = rest.find(' ');
          m.kind = Kind::Address;
          m.address = withoutComma(rest.substr(0, blank));
          if (blank != std::string_view::npos) m.value = rest.substr(blank + 1);
          return m;
        }
        break;
      case 'c':
        if (startsWith(text, "call to ") && text.size() > 8) {
          m.kind = Kind::CallTo;
          m.address = withoutComma(text.substr(8));
          return m;
        }
        break;
      case 'i':
        if (startsWith(text, "incoming session with ")) {
          m.kind = Kind::SessionStart;
          m.direction = BinkdDirection::Incoming;
          readPeer(text.substr(22), m);
          return m;
        }
        break;
      case 'o':
        if (startsWith(text, "outgoing session with ")) {
          m.kind = Kind::SessionStart;
          m.direction = BinkdDirection::Outgoing;
          readPeer(text.substr(22), m);
          return m;
        }
        break;
      case 'p':
        if (startsWith(text, "pwd protected session")) {
          m.kind = Kind::Secure;
          std::string_view rest = text.substr(21);
          if (startsWith(rest, " (") && endsWith(rest, ")")) m.value = rest.substr(2, rest.size() - 3);
          return m;
        }
        break;
      case 'S':
      case 'Z':
      case 'L':
      case 'V': {
        struct Field {
          std::string_view prefix;
          Kind kind;
        };
        static constexpr Field kFields[] = {{"SYS ", Kind::SystemName},
                                            {"ZYZ ", Kind::Sysop},
                                            {"LOC ", Kind::Location},
                                            {"VER ", Kind::Mailer}};
        for (const Field& field : kFields) {
          if (startsWith(text, field.prefix)) {
            m.kind = field.kind;
            m.value = text.substr(4);
            return m;
          }
        }
        break;
      }
      case 'B':
        if (startsWith(text, "BEGIN")) {
          m.kind = Kind::Begin;
          return m;
        }
        break;
      default:
        break;
    }
    if (readSkipped(text, m)) m.kind = Kind::Skipped;
    return m;
  }
  if (error) {
    if (startsWith(text, "connection to ")) {
      const std::size_t failed = text.find(" failed");
      if (failed != std::string_view::npos && failed > 14) {
        m.kind = Kind::ConnectFailed;
        m.address = text.substr(14, failed - 14);
        std::string_view reason = text.substr(failed + 7);
        if (startsWith(reason, ": ")) reason.remove_prefix(2);
        m.reason = reason;
        return m;
      }
    }
    m.kind = Kind::Error;
    m.reason = text;
  }
  return m;
}

}  // namespace talmor
