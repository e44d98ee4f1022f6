// What the host hands the program: the environment, the command tail and
// the free-memory figures of the failure report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talmor {

// The environment entries in their order, as NAME=value texts.
std::vector<std::string> readEnvironment();

// The command tail: the arguments joined by single blanks, leading blanks
// removed, a-z turned into A-Z (every other byte unchanged).
std::string commandTail(int argc, char** argv);
// The same tail as typed, before the upper-casing: every character at the
// position it has in commandTail(), so that a value taken from the tail can
// be found in the user's spelling.
std::string typedCommandTail(int argc, char** argv);

struct MemoryFigures {
  double freeString = 0;  // memory the system reports as available, bytes
  double freeData = 0;    // the same less the program's resident size, >= 0
  double freeStack = 0;   // stack limit less the stack in use, >= 0
};

// Reads the figures from the system; a figure that cannot be read is 0.
// With no stack limit, the free stack is the available memory.
MemoryFigures readMemoryFigures();

// The figures from the texts of /proc/meminfo and /proc/self/statm, the
// page size, the stack limit (negative: none), the address where the stack
// starts (startstack of /proc/self/stat) and the address of the stack now.
MemoryFigures memoryFiguresFrom(std::string_view meminfo, std::string_view statm,
                                double pageSize, double stackLimit,
                                double stackStart, double stackNow);

}  // namespace talmor
