// CommandLine: the tokens of the command tail, the options they set, the
// help text and the two rejections.
#pragma once

#include <string_view>

namespace talmor {

class Console;
class TextScreen;
struct Options;

struct CommandLine {
  // Evaluates the command tail (already upper-cased) into options. Shows
  // the help ("?", "--HELP", "-H") or a rejection ("/DIR=", a node longer
  // than 2) and throws ProgramEnd; "--VERSION" prints the version and
  // throws ProgramEnd{0}.
  static void read(std::string_view tail, Options& options, TextScreen& screen,
                   Console& console);
};

}  // namespace talmor
