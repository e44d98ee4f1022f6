// What the host hands the program: the environment, the command tail and
// the free-memory figures of the failure report.
#pragma once

#include <string>
#include <vector>

namespace talmor {

// The environment entries in their order, as NAME=value texts.
std::vector<std::string> readEnvironment();

// The command tail: the arguments joined by single blanks, leading blanks
// removed, a-z turned into A-Z.
std::string commandTail(int argc, char** argv);

struct MemoryFigures {
  double freeString = 0;  // memory the system reports as available, bytes
  double freeData = 0;    // the same less the program's resident size, >= 0
  double freeStack = 0;   // stack limit less the stack in use
};

MemoryFigures readMemoryFigures();

}  // namespace talmor
