#include "app/status_line.h"

#include <cstddef>

namespace talmor {
namespace {

constexpr std::string_view kStart = "Processing Log... ";
constexpr std::string_view kJoin = " into ";
constexpr std::size_t kWidth = 79;

// The path shown in `length` characters: whole, or "..." and its right end.
std::string_view kept(std::string_view path, std::size_t length) {
  return length >= path.size() ? path : path.substr(path.size() - (length - 3));
}

}  // namespace

std::string statusLineText(std::string_view logPath, std::string_view reportPath) {
  const std::size_t room = kWidth - kStart.size() - kJoin.size();
  std::size_t log = logPath.size();
  std::size_t report = reportPath.size();
  if (log + report > room) {
    // Taking one character at a time from the longer path first brings it
    // down to the length of the other, then takes from both in turn, the
    // log path first. Neither falls to 3 or below while the two exceed
    // the room, so no path is ever cut to less than "...".
    std::size_t excess = log + report - room;
    std::size_t& longer = log >= report ? log : report;
    const std::size_t difference = log >= report ? log - report : report - log;
    const std::size_t first = excess < difference ? excess : difference;
    longer -= first;
    excess -= first;
    log -= (excess + 1) / 2;
    report -= excess / 2;
  }
  std::string text;
  text.reserve(kStart.size() + log + kJoin.size() + report);
  text.append(kStart);
  if (log < logPath.size()) text.append("...");
  text.append(kept(logPath, log));
  text.append(kJoin);
  if (report < reportPath.size()) text.append("...");
  text.append(kept(reportPath, report));
  return text;
}

}  // namespace talmor
