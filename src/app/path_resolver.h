// Finds the mailer directory in the FD variable and resolves the log name,
// the report name and the BBS screen directory.
#pragma once

#include <string>
#include <vector>

#include "app/mailer_paths.h"

namespace talmor {

class Console;
class TextScreen;
struct Options;

struct PathResolver {
  // Fills `paths` from the options and the environment entries (NAME=value,
  // in order; the first "FD=" entry before any empty one is the mailer
  // directory). Bare names go into the mailer directory, other names stay
  // as given; both come out upper case. paths.reportPathTyped is the report
  // path in the spelling of the FD value and of options.outputNameTyped
  // (the upper case path when that is not of the same length). A missing
  // FD variable, or one with an empty value, clears the screen, shows its
  // message (also handed to the console) and throws ProgramEnd{2}, unless
  // the log name and the output name are both paths (not bare names): then
  // the mailer directory text is "* FD Environment variable not found *"
  // and the mailer directory, where the error report goes, is the report's
  // own directory (empty for a path without one, such as D:X.LOG).
  static void resolve(const Options& options,
                      const std::vector<std::string>& environment,
                      MailerPaths& paths, TextScreen& screen, Console& console);
};

}  // namespace talmor
