/*
 * Tests the command tail, the environment and the memory figures. Tail and figures are checked
 * with tables of made-up arguments and /proc texts, where exact results can be stated. The
 * environment and the live memory reading depend on the running process, so those tests look for
 * one known entry and for relations between the figures.
 */
#include "platform/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace talmor {
namespace {

TEST(Host, CommandTailJoinedUpperCasedWithoutLeadingBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  // Among the edges covered: "{" is the byte right after "z" and must stay, as must bytes above
  // 127; the blank ending "/a " and the joining blank both remain, giving two.
  const Case cases[] = {
      {{}, ""},
      {{"/log=fd.old", "/nb"}, "/LOG=FD.OLD /NB"},
      {{"  /np"}, "/NP"},
      {{"", "/out=x"}, "/OUT=X"},
      {{"/Bbs=c:\\bbs\\", "/node=1a"}, "/BBS=C:\\BBS\\ /NODE=1A"},
      {{"/log=\xC3\xA4{z}"}, "/LOG=\xC3\xA4{Z}"},
      {{"/a ", "b"}, "/A  B"},
  };
  for (const Case& c : cases) {
    // The first entry is the program name, which the tail leaves out.
    std::vector<std::string> storage = {"talmor"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of storage, so storage must be complete before they are
    // taken and must not grow afterwards.
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(commandTail(static_cast<int>(storage.size()), argv.data()), c.tail);
  }
}

TEST(Host, EnvironmentEntriesAsNameValue) {
  ::setenv("TALMOR_HOST_TEST", "c:\\fd", 1);
  const std::vector<std::string> entries = readEnvironment();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "TALMOR_HOST_TEST=c:\\fd"),
            entries.end());
}

TEST(Host, MemoryFiguresFromTheSystemTexts) {
  const std::string meminfo =
      "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000 kB\n";
  struct Case {
    std::string meminfo;
    std::string statm;
    double stackLimit;
    double start;
    double now;
    MemoryFigures expected;
  };
  // In the first case 8000 * 1024 = 8192000 bytes are available, 100 resident pages of 4096 take
  // 409600 of them, and 100000 - 90000 = 10000 bytes of stack are in use.
  const Case cases[] = {
      {meminfo, "500 100 20 1 0 50 0\n", 8192 * 1024.0, 100000, 90000,
       {8192000, 8192000 - 409600, 8192 * 1024.0 - 10000}},
      // Resident beyond the available memory; stack not limited.
      {meminfo, "5000 4000 20 1 0 50 0\n", -1, 100000, 90000,
       {8192000, 0, 8192000}},
      // Nothing readable; a stack in use beyond its limit.
      {"", "", 1000, 100000, 90000, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const MemoryFigures f =
        memoryFiguresFrom(c.meminfo, c.statm, 4096, c.stackLimit, c.start, c.now);
    EXPECT_DOUBLE_EQ(f.freeString, c.expected.freeString);
    EXPECT_DOUBLE_EQ(f.freeData, c.expected.freeData);
    EXPECT_DOUBLE_EQ(f.freeStack, c.expected.freeStack);
  }
}

TEST(Host, MemoryFiguresOfThisProcess) {
  const MemoryFigures f = readMemoryFigures();
  EXPECT_GT(f.freeString, 0);
  EXPECT_GT(f.freeData, 0);
  // Strictly less, because a running process has resident pages to subtract.
  EXPECT_LT(f.freeData, f.freeString);
  EXPECT_GT(f.freeStack, 0);
}

}  // namespace
}  // namespace talmor
