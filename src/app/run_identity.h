// RunIdentity: who a run is, settled before it opens any file. With
// --user=NAME the run takes that user's identity (a root run from cron
// that reads and writes as the mailer's user); a run as root without it
// goes through no directory that another user controls (see
// directory_trust.h), since such a user could lead root's reads and
// writes to any file with a link.
#pragma once

#include <string>

namespace talmor {

struct Run;

struct RunIdentity {
  // --user=NAME (Options::user): refused (one line, ProgramEnd with the
  // rejected status) when no user has that name, or when the run is not
  // root's and NAME is not its own user; as root, the process becomes that
  // user (groups, group, user). A change that fails ends the run the same
  // way. Nothing without --user=.
  static void takeUser(Run& run);
  // For a run that is root's (after takeUser): every file the run may
  // read or write (log, report with its state, lock and node summary,
  // the BBS screens, the JSON document, TALMOR.ERR) is looked up the way
  // the kernel goes; the first unsafe place ends the run with one line
  // that names it and its owner and suggests --user= (ProgramEnd, the
  // rejected status). Nothing for a run of another user.
  static void checkPaths(Run& run);
  // The same for one more file the run reads, `host` (a host path, its
  // links followed), found after checkPaths: a rotated log, for example.
  static void checkRead(Run& run, const std::string& host);
};

}  // namespace talmor
