// Placeholder until this module is built.
#include "platform/host.h"
extern char** environ;
namespace talmor {
std::vector<std::string> readEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}
std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) { if (!tail.empty()) tail += ' '; tail += argv[i]; }
  for (char& c : tail) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return tail;
}
MemoryFigures readMemoryFigures() { return {}; }
}  // namespace talmor
