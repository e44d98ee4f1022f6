/*
 * Writes the session report, building one line at a time in line_ and handing it to the report
 * with emit(). sessionEnded and callFailed both go through dayLine first, so they share written_
 * and put a new date heading only where the date changes. A line is begun by start() or label(),
 * which throw away what line_ held, then filled by text(), number() and duration(), which append.
 * emit() leaves line_ as it is, so the next line has to be begun anew.
 */
#include "binkd/binkd_report.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "binkd/binkd_line.h"
#include "platform/text_output.h"

namespace talmor {
namespace {

constexpr std::string_view kIndent = "                     ";

}  // namespace

std::string BinkdReport::dateText(const CivilDate& date) {
  char buffer[32];
  // "%s" reads up to a NUL, so the month name must be a view whose characters are followed by one.
  const int length = std::snprintf(buffer, sizeof buffer, "%s %02d %s %04d",
                                   weekdayName(weekdayOf(date.year, date.month, date.day)),
                                   date.day, BinkdLine::monthName(date.month).data(), date.year);
  return std::string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

namespace {

// Whole seconds as M:SS after `out`'s end.
void appendDuration(std::string& out, double seconds) {
  // Rounded before it is split, so the seconds cannot show as 60: 59.6 becomes 60 and prints as
  // 1:00. A negative time counts as 0. Minutes are not carried into hours: 3725 seconds print as
  // 62:05.
  const auto whole = static_cast<std::int64_t>(std::nearbyint(seconds < 0 ? 0 : seconds));
  char buffer[32];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, whole / 60).ptr;
  const auto rest = static_cast<int>(whole % 60);
  *end++ = ':';
  *end++ = static_cast<char>('0' + rest / 10);
  *end++ = static_cast<char>('0' + rest % 10);
  out.append(buffer, end);
}

}  // namespace

void BinkdReport::duration(double seconds) { appendDuration(line_, seconds); }

// Builds the heading in line_, so it must run before start(). Only the last date written is
// remembered: a date that comes back after another one gets a heading again.
void BinkdReport::dayLine(const CivilDate& date) {
  if (date.year == written_.year && date.month == written_.month && date.day == written_.day) {
    return;
  }
  written_ = date;
  line_.assign("----------  ");
  line_.append(dateText(date));
  emit();
  report_.endLine();
}

void BinkdReport::start(char mark, std::string_view time) {
  line_.clear();
  line_.push_back(mark);
  line_.push_back(' ');
  text(time);
  line_.append("  ");
}

void BinkdReport::label(std::string_view name) {
  line_.assign(kIndent);
  line_.append(name);
  // Pads the name to 8 columns, so "AKAs:" gets 3 blanks and "Mailer:" 1. A name of 8 or more
  // still gets 1, and the subtraction cannot wrap below 0.
  line_.append(8 - (name.size() < 8 ? name.size() : 7), ' ');
}

void BinkdReport::text(std::string_view logText) {
  // The text in one piece, then its control bytes (seldom any) made "?",
  // looked for eight bytes at a time: a word is passed over when none of
  // its bytes is below 32 or 127.
  const std::size_t at = line_.size();
  line_.append(logText);
  // Taken after the append, which may move the string's storage.
  char* bytes = line_.data() + at;
  const std::size_t size = logText.size();
  const auto control = [](char c) {
    // As unsigned, bytes from 128 up are not below 32, so letters outside ASCII stay as they are.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  };
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    // Turns a byte of 127 into 0, so that the search for 127 becomes one for a zero byte.
    const std::uint64_t del = word ^ (0x7F * kOnes);
    // A byte below 32 borrows into its high bit: 0x09 - 0x20 gives 0xE9. "& ~word" drops bytes
    // whose high bit was set from the start, such as 0xE9 itself.
    const bool below32 = ((word - 0x20 * kOnes) & ~word & kHigh) != 0;
    const bool is127 = ((del - kOnes) & ~del & kHigh) != 0;
    if (!below32 && !is127) continue;
    // The borrow can run on and mark the byte above as well, so the word test tells only that
    // there is a control byte, not where; each byte is looked at again.
    for (std::size_t j = i; j < i + 8; ++j) {
      if (control(bytes[j])) bytes[j] = '?';
    }
  }
  // The last bytes that fill no whole word: of 13, the loop above takes 8 and this one 5.
  for (; i < size; ++i) {
    if (control(bytes[i])) bytes[i] = '?';
  }
}

void BinkdReport::number(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  line_.append(buffer, result.ptr);
}

void BinkdReport::emit() { report_.writeLine(line_); }

void BinkdReport::sessionEnded(const BinkdSession& session, const BinkdEnd& end) {
  dayLine(end.date);
  const BinkdMessage& m = end.message;
  const char mark = !end.done ? '?' : (m.ok ? '+' : '!');
  start(mark, session.startTime);
  // An Unknown direction is shown as Incoming too.
  line_.append(session.direction == BinkdDirection::Outgoing ? "Outgoing: " : "Incoming: ");
  std::string_view main = end.done ? m.address : session.firstAddress();
  // A "done (?, ...)" line carries no address; the first one the session gave stands in.
  if (main.empty()) main = session.firstAddress();
  if (!session.systemName.empty()) {
    text(session.systemName);
    line_.append(", ");
  }
  if (main.empty()) {
    line_.append("(no address)");
  } else {
    text(main);
  }
  std::size_t others = 0;
  for (std::size_t i = 0; i < session.addressCount; ++i) {
    // Counts by comparison and not as addressCount - 1, because the address of the done line need
    // not be among the session's own.
    if (session.addresses[i] != main) ++others;
  }
  if (others > 0) {
    line_.append(" (and ");
    number(static_cast<std::int64_t>(others));
    line_.append(others == 1 ? " more AKA)" : " more AKAs)");
  }
  emit();
  if (others > 0) {
    label("AKAs:");
    const std::size_t first = line_.size();
    for (std::size_t i = 0; i < session.addressCount; ++i) {
      if (session.addresses[i] == main) continue;
      // Breaks before an address that would take the line past 79 characters: at 60, one of 18
      // still fits (60 + 1 + 18 = 79), one of 19 does not. The first address of a line is never
      // broken off, however long, so no line is left with the label alone. text() swaps byte for
      // byte, so the size reckoned here holds.
      if (line_.size() > first && line_.size() + 1 + session.addresses[i].size() > 79) {
        emit();
        label("AKAs:");
      }
      if (line_.size() > first) line_.push_back(' ');
      text(session.addresses[i]);
    }
    emit();
  }
  if (!session.sysop.empty() || !session.location.empty()) {
    label("SysOp:");
    text(session.sysop);
    if (!session.sysop.empty() && !session.location.empty()) line_.append(", ");
    text(session.location);
    emit();
  }
  if (session.started) {
    label("Host:");
    text(session.host);
    if (!session.ip.empty() && session.ip != session.host) {
      line_.append(" [");
      text(session.ip);
      line_.push_back(']');
    }
    line_.append(", ");
    if (session.secure) {
      text(session.secureKind.empty() ? std::string_view("password") : session.secureKind);
    } else {
      line_.append("unsecure");
    }
    emit();
  }
  if (!session.mailer.empty()) {
    label("Mailer:");
    text(session.mailer);
    emit();
  }
  for (std::size_t i = 0; i < session.fileCount; ++i) {
    const BinkdFile& file = session.files[i];
    label("File:");
    if (file.kind == BinkdFile::Kind::Skipped) {
      line_.append("Skip ");
      text(file.name);
      line_.append(", ");
      line_.append(file.how);
    } else {
      line_.append(file.kind == BinkdFile::Kind::Sent ? "Sent " : "Rcvd ");
      text(file.name);
      line_.append(", ");
      number(file.size);
      line_.append("b at ");
      number(static_cast<std::int64_t>(std::round(file.cps)));
      line_.append(" cps");
    }
    emit();
  }
  label("Trans:");
  // Only appends, so that the "Trans:" and "Note:" lines can each put their own words before it.
  auto totals = [this](std::int64_t filesSent, std::int64_t bytesSent,
                       std::int64_t filesReceived, std::int64_t bytesReceived) {
    line_.append("Sent ");
    number(filesSent);
    line_.push_back('/');
    number(bytesSent);
    line_.append("b, Rcvd ");
    number(filesReceived);
    line_.push_back('/');
    number(bytesReceived);
    line_.push_back('b');
  };
  // The done line's own totals are preferred; an unfinished session has none, so the sums of its
  // file lines are shown.
  if (end.done) {
    totals(static_cast<std::int64_t>(m.filesSent), static_cast<std::int64_t>(m.bytesSent),
           static_cast<std::int64_t>(m.filesReceived), static_cast<std::int64_t>(m.bytesReceived));
  } else {
    totals(session.fileLinesSent, session.fileBytesSent, session.fileLinesReceived,
           session.fileBytesReceived);
  }
  line_.append(" in ");
  duration(end.seconds);
  if (!end.done) {
    line_.append(", unfinished");
  } else if (m.ok) {
    line_.append(", OK");
  } else {
    line_.append(", FAILED");
    if (!session.lastError.empty()) {
      line_.append(": ");
      text(session.lastError);
    }
  }
  emit();
  // The totals above came from the done line; this line sets those of the file lines beside them.
  if (end.disagrees) {
    label("Note:");
    line_.append("the file lines give ");
    totals(session.fileLinesSent, session.fileBytesSent, session.fileLinesReceived,
           session.fileBytesReceived);
    emit();
  }
  report_.endLine();
}

void BinkdReport::callFailed(const CivilDate& date, std::string_view time,
                             std::string_view address, std::string_view reason) {
  dayLine(date);
  start('!', time);
  line_.append("Call to ");
  text(address);
  line_.append(" failed");
  if (!reason.empty()) {
    line_.append(": ");
    text(reason);
  }
  emit();
  report_.endLine();
}

}  // namespace talmor
