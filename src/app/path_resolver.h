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
  // Fills `paths` from options and the environment entries. A missing FD
  // variable shows its message and throws ProgramEnd{2}.
  static void resolve(const Options& options,
                      const std::vector<std::string>& environment,
                      MailerPaths& paths, TextScreen& screen, Console& console);
};

}  // namespace talmor
