/*
 * Gathers process facts from the environment, the arguments and /proc. The memory figures come in
 * two steps: readMemoryFigures collects the raw texts and numbers, and memoryFiguresFrom computes
 * from its arguments alone, so it can be run on made-up input. The parsing helpers answer 0
 * instead of failing when a text is empty or lacks the field.
 */
#include "platform/host.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

extern char** environ;

namespace talmor {
namespace {

// A file that cannot be opened gives an empty string. Reading runs to the end of the stream
// because files under /proc report no useful size.
std::string readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

// The unsigned number that follows position `at` after blanks; 0 if none.
double numberAt(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  // from_chars leaves this 0 untouched when no digit follows or the number does not fit.
  std::uint64_t value = 0;
  std::from_chars(text.data() + at, text.data() + text.size(), value);
  return static_cast<double>(value);
}

// Field `index` (1-based) of /proc/self/stat; the name in parentheses
// (field 2) may hold blanks, so fields are counted after its ")".
double statField(std::string_view stat, int index) {
  // The last ")" is searched for, since the name itself may hold one.
  std::size_t at = stat.rfind(')');
  if (at == std::string_view::npos || index < 3) return 0;
  int field = 2;
  while (field < index) {
    // Each step moves to the blank before the next field: in ") S 1", index 4 goes to the blank
    // before S, then to the one before 1.
    at = stat.find(' ', at + 1);
    if (at == std::string_view::npos) return 0;
    ++field;
  }
  return numberAt(stat, at + 1);
}

}  // namespace

std::vector<std::string> readEnvironment() {
  std::vector<std::string> entries;
  // environ itself can be null, for instance after clearenv().
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::string typedCommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  // With nothing but blanks the search gives npos, which is cut to the length, so the whole tail
  // goes.
  tail.erase(0, std::min(tail.find_first_not_of(' '), tail.size()));
  return tail;
}

std::string commandTail(int argc, char** argv) {
  std::string tail = typedCommandTail(argc, argv);
  for (char& c : tail) {
    // One byte replaces one byte, which keeps the positions equal to those of typedCommandTail();
    // the locale plays no part.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

MemoryFigures memoryFiguresFrom(std::string_view meminfo, std::string_view statm,
                                double pageSize, double stackLimit,
                                double stackStart, double stackNow) {
  MemoryFigures figures;
  constexpr std::string_view kAvailable = "MemAvailable:";
  const std::size_t at = meminfo.find(kAvailable);
  if (at != std::string_view::npos) {
    // meminfo counts in units of 1024 bytes: 8000 kB becomes 8192000.
    figures.freeString = numberAt(meminfo, at + kAvailable.size()) * 1024;
  }
  // statm: size resident shared ... in pages.
  const std::size_t blank = statm.find(' ');
  const double resident =
      blank == std::string_view::npos ? 0 : numberAt(statm, blank + 1) * pageSize;
  figures.freeData = std::max(0.0, figures.freeString - resident);
  if (stackLimit < 0) {
    figures.freeStack = figures.freeString;
  } else {
    // The stack grows downward, so the start is the higher address; a start not above the present
    // address counts as nothing used.
    const double used = stackStart > stackNow ? stackStart - stackNow : 0;
    figures.freeStack = std::max(0.0, stackLimit - used);
  }
  return figures;
}

MemoryFigures readMemoryFigures() {
  rlimit limit{};
  double stackLimit = -1;
  // Without a finite limit the -1 stays, which memoryFiguresFrom() takes as no limit.
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    stackLimit = static_cast<double>(limit.rlim_cur);
  }
  const double stackStart = statField(readWhole("/proc/self/stat"), 28);
  // The address of this function's own frame serves as the present end of the stack.
  const double stackNow = static_cast<double>(
      reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  return memoryFiguresFrom(readWhole("/proc/meminfo"), readWhole("/proc/self/statm"),
                           static_cast<double>(::sysconf(_SC_PAGESIZE)), stackLimit,
                           stackStart, stackNow);
}

}  // namespace talmor
